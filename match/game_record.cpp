// The match record: the number forms of the kick entries, the player's prefix, the opponent's
// prefix, the replay of a recorded opponent, and the drawing of the match seed and key.
#include <charconv>
#include <cmath>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "career/saver.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/log.h"

using namespace engine;

namespace {
// Nearest whole number, ties to even, in single precision; never a negative zero.
float Near(float w) { return std::nearbyint(w) + 0.0f; }

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    size_t from = 0;
    while (true) {
        size_t at = text.find(sep, from);
        if (at == std::string::npos) {
            out.push_back(text.substr(from));
            return out;
        }
        out.push_back(text.substr(from, at - from));
        from = at + sep.size();
    }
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
    int ball = Saver::GetInt("CurrentEquipment0");
    if (ball == kBallTypes - 1) ball = kBallTypes;  // the special ball travels as code 6
    MatchPrefix = fmt::format("{},,,{},,,{}", ball, DefaultText(YourResistance), PopularityTotal());
}

// Dresses the recorded opponent from its prefix; a rematch keeps the previous dressing.
void Game::MatchPrefixOpponent(const std::vector<std::string>& OpponentPrefix) {
    if (GameMode != 0) return;
    if (OpponentPrefix.size() < 3) {
        Log::Error(fmt::format("MatchPrefixOpponent: {} fields, 3 expected", OpponentPrefix.size()));
        return;
    }
    int ball = 0, popularity = 0;
    float resistance = OppResistance;
    const std::string& b = OpponentPrefix[0];
    const std::string& r = OpponentPrefix[1];
    const std::string& p = OpponentPrefix[2];
    if (std::from_chars(b.data(), b.data() + b.size(), ball).ec != std::errc()) Log::Error("MatchPrefixOpponent: bad ball code " + b);
    if (fast_float::from_chars(r.data(), r.data() + r.size(), resistance).ec != std::errc())
        Log::Error("MatchPrefixOpponent: bad wind factor " + r);
    if (std::from_chars(p.data(), p.data() + p.size(), popularity).ec != std::errc())
        Log::Error("MatchPrefixOpponent: bad popularity " + p);
    ChooseBall(false, ball);
    OppResistance = resistance;
    OpponentPopularity = popularity;
    SetNames(PlayerName() + "," + OpponentName);
}

// Replays the recorded opponent's kicks with their pauses, from the second entry on, over and
// over while the match lasts.
Routine Game::SimMatch() {
    std::vector<std::string> entries = Split(MatchActionOpp, ",,");
    while (true) {
        for (size_t i = 1; i < entries.size(); ++i) {
            std::vector<std::string> fields = Split(entries[i], ",");
            float pause = 0;
            if (fields.size() < 3 ||
                fast_float::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), pause).ec != std::errc()) {
                Log::Error("SimMatch: bad kick entry " + entries[i]);
                continue;
            }
            co_await Wait(pause);
            ReceiveKickOpp(fields[1] + "," + fields[2]);
        }
        co_await NextFrame();
    }
}
