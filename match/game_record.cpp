// The match record: the number forms of the kick entries, the player's prefix, the opponent's
// prefix, the replay of a recorded opponent, and the drawing of the match seed and key.
//
// A recorded opponent is another player's match from the server: its prefix and action string
// are read strictly, and each field that is not what this game writes gets its default (or is
// skipped) with one warning.
#include <cmath>

#include <fmt/format.h>

#include "career/saver.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/log.h"
#include "platform/text.h"

using namespace engine;

namespace {
// Nearest whole number, ties to even, in single precision; never a negative zero.
float Near(float w) { return std::nearbyint(w) + 0.0f; }

// One kick of a recording: the pause before it and its pair, "x,y".
struct RecordedKick {
    float pause;
    std::string pair;
};

// The kicks of an action string that the replay plays: every entry after the first, each
// "elapsed,x,y" with a pause of 0 to an hour and a kick pair this game could make.
std::vector<RecordedKick> ReadRecordedKicks(const std::string& action) {
    std::vector<RecordedKick> kicks;
    std::vector<std::string> entries = text::Split(action, ",,");
    for (size_t i = 1; i < entries.size(); ++i) {
        std::vector<std::string> fields = text::Split(entries[i], ',');
        std::optional<float> pause;
        if (fields.size() == 3) pause = text::ParseFloat(fields[0], 0, Game::kLongestPause);
        if (!pause) {
            Log::Warning(fmt::format("SimMatch: kick entry {} '{}' is not 'elapsed,x,y' with a pause of 0 to {} s; "
                                     "skipped",
                                     i, entries[i].substr(0, 64), Game::kLongestPause));
            continue;
        }
        std::string pair = fields[1] + "," + fields[2];
        if (!Game::ReadKickPair(pair, fmt::format("SimMatch: kick entry {}", i))) continue;
        kicks.push_back({*pause, std::move(pair)});
    }
    return kicks;
}
}  // namespace

void MatchState::AppendMatchAction(const std::string& TheData) { MatchAction += TheData; }

// Tenths form: a whole number when rounding to tenths lands on one, else one decimal.
std::string MatchState::RoundToTenths(float Value) {
    float r = Near(10 * Value) / 10;
    if (Near(Value) == r) return fmt::format("{:.0f}", Near(Value));
    return fmt::format("{:.1f}", r);
}

// Elapsed form: two decimals, one when the hundredths add nothing, without a leading zero.
std::string MatchState::ElapsedText(float Seconds) {
    bool tenths = Near(10 * Seconds) / 10 == Near(100 * Seconds) / 100;
    std::string text = tenths ? fmt::format("{:.1f}", Seconds) : fmt::format("{:.2f}", Seconds);
    if (!text.empty() && text[0] == '0') text.erase(0, 1);
    return text;
}

std::string MatchState::DefaultText(float Value) { return fmt::format("{}", Value + 0.0f); }

// A new key and a new non-zero seed, unless the seed agreed with a peer is being kept.
void MatchState::GenerateRandom() {
    if (RetainingRandomSeed) return;
    MyKey.clear();
    for (int i = 0; i < 3; ++i) MyKey += RandomCharacter();
    do {
        RandomSeed = Random::Range(-RandomLimit, RandomLimit);
    } while (RandomSeed == 0);
}

char MatchState::RandomCharacter() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ23456789";
    return kAlphabet[Random::Range(0, int(sizeof(kAlphabet) - 1))];
}

std::string OnlinePlayer::DebugData() const {
    std::string prefix;
    for (size_t i = 0; i < Prefix.size(); ++i) prefix += (i ? "," : "") + Prefix[i];
    return fmt::format("Name: {}; Mode: {}; DatabaseID: {}; Seed: {}; Prefix: {}; Key: {};", Name, Mode, DatabaseID,
                       Seed, prefix, Key);
}

// The player's side for the record: ball code, wind factor, popularity.
void Game::MatchPrefixGenerate() {
    int ball = text::Clamp(Saver::GetInt("CurrentEquipment0"), 0, kBallTypes - 1, "MatchPrefixGenerate: CurrentEquipment0");
    if (ball == kBallTypes - 1) ball = kBallTypes;  // the special ball travels as code 6
    MatchPrefix = fmt::format("{},,,{},,,{}", ball, DefaultText(YourResistance), PopularityTotal());
}

// Dresses the recorded opponent from its prefix; a rematch keeps the previous dressing.
// Missing or malformed fields take the defaults: the first ball, the opponent's usual wind
// factor 0.5, popularity 0.
void Game::MatchPrefixOpponent(const std::vector<std::string>& OpponentPrefix) {
    if (GameMode != 0) return;
    if (OpponentPrefix.size() != 3)
        Log::Warning(fmt::format("MatchPrefixOpponent: {} fields, 3 expected; the missing ones take their defaults",
                                 OpponentPrefix.size()));
    auto field = [&](size_t i) -> std::optional<std::string_view> {
        if (i < OpponentPrefix.size()) return std::string_view(OpponentPrefix[i]);
        return std::nullopt;
    };
    int ball = 0, popularity = 0;
    float resistance = 0.5f;
    if (auto b = field(0)) ball = text::IntOr(*b, 0, "MatchPrefixOpponent: ball code");
    if (auto r = field(1)) resistance = text::FloatOr(*r, 0, 1, 0.5f, "MatchPrefixOpponent: wind factor");
    if (auto p = field(2)) popularity = text::IntOr(*p, 0, 100, 0, "MatchPrefixOpponent: popularity");
    ChooseBall(false, ball);  // holds the code to the balls that exist
    OppResistance = resistance;
    OpponentPopularity = popularity;
    OpponentName = text::StripControl(OpponentName);
    SetNames(PlayerName() + "," + OpponentName);
}

// Replays the recorded opponent's kicks with their pauses, from the second entry on, over and
// over while the match lasts. The recording is read once; while the opponent's ball already
// has as many kicks waiting as it may hold, the replay waits too.
Routine Game::SimMatch() {
    const std::vector<RecordedKick> kicks = ReadRecordedKicks(MatchActionOpp);
    while (true) {
        for (const RecordedKick& k : kicks) {
            co_await Wait(k.pause);
            co_await While([this] { return WaitingOppKicks() >= kMaxWaitingOppKicks; });
            ReceiveKickOpp(k.pair);
        }
        co_await NextFrame();
    }
}
