// The leaderboard screen (old UI): one board at a time, its overall top list on the left and
// the list around the player on the right, the player's own line highlighted; the arrows step
// through the boards the screen shows.
#include <fmt/format.h>

#include "framework/loc.h"
#include "framework/menus.h"
#include "launch/app.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/unicode.h"
#include "services/protocol.h"

using namespace engine;

namespace {
constexpr float kCallDelay = 0.65f;  // lets the screen come up before the request goes out
constexpr int kPlayerLine = 6;       // the list around the player has the player on its seventh line

void SetText(const Ref<Text>& t, const std::string& s) {
    if (t) t->text = s;
}
void Show(const Ref<Text>& t, bool on) {
    if (t) t->object()->SetActive(on);
}

std::string Highlight(const std::string& s) { return "<b><color=#47e7ff>" + s + "</color></b>"; }

// A name of another player as the screen may show it: unescaped, without control characters
// (a line break would shift the columns) and without mark-up brackets.
std::string ShownName(const std::string& escaped) {
    std::string out;
    for (char c : engine::text::StripControl(protocol::UnescapeURLOr(escaped)))
        if (c != '<' && c != '>') out += c;
    return out;
}

// One list of "name-score" entries separated by ",". Empty when an entry is malformed (no "-"
// or a score that is not a whole number), or when there is no entry.
struct Entry {
    std::string escapedName;
    std::string score;
};
std::vector<Entry> ReadList(const std::string& list) {
    std::vector<Entry> entries;
    if (list.empty()) return entries;
    for (const std::string& e : engine::text::Split(list, ',')) {
        const auto parts = engine::text::Split(e, '-');
        if (parts.size() < 2 || !engine::text::ParseInt64(parts[1])) return {};
        entries.push_back({parts[0], parts[1]});
    }
    return entries;
}

// True for a board the screen never shows.
bool Hidden(const LeaderboardClass& b) { return b.Invisible || b.GameCenterOnly; }
}  // namespace

// The game's leaderboards button.
void Menus::ShowLeaderboards() {
    if (AndroidStorefront() == AndroidStorefronts::Amazon) {
        Log::Error("No leaderboards supported on Amazon");
        return;
    }
    if (!UseTarvolinLeaderboards || NewUI) {
        NotLoggedInToSocialPopup();
        return;
    }
    if (CurrentBoard < 0 || size_t(CurrentBoard) >= App::Leaderboards.size()) CurrentBoard = 0;
    Sho("Leaderboards");
    LeaderboardsSetup();
}

void Menus::LeaderboardsSetup() {
    StopRoutine("LeaderboardsCall");
    StartRoutine("LeaderboardsCall", LeaderboardsCall());
}

// The request runs inside this routine, so stopping it (another board, the exit button) also
// drops an answer that is still on its way.
Routine Menus::LeaderboardsCall() {
    Show(BoardsError, false);
    if (size_t(CurrentBoard) < App::Leaderboards.size())
        SetText(BoardsTitle, Unicode::ToUpper(App::Leaderboards[size_t(CurrentBoard)].Name));
    Loading(Loc::L("Getting Scores"));
    for (auto* t : {&BoardsLeftNum, &BoardsLeftName, &BoardsLeftScore, &BoardsRightNum, &BoardsRightName,
                    &BoardsRightScore})
        SetText(*t, "");
    co_await Wait(kCallDelay);
    co_await GetScores(
        CurrentBoard + 1, [this](const std::vector<std::string>& m) { LeaderboardsGotScores(m); },
        [this] { LeaderboardsScoresFailed(); });
}

// Field 0 the top list, field 1 the list around the player, field 2 the rank of the line
// before field 1's first. Any of them missing or malformed is a failed answer.
void Menus::LeaderboardsGotScores(const std::vector<std::string>& Message) {
    Hid("Loading");
    Show(BoardsError, false);
    const std::vector<Entry> top = Message.empty() ? std::vector<Entry>{} : ReadList(Message[0]);
    const std::vector<Entry> around = Message.size() > 1 ? ReadList(Message[1]) : std::vector<Entry>{};
    const auto offset = Message.size() > 2 ? engine::text::ParseInt(Message[2], 0, 1 << 30) : std::nullopt;
    if (Message.size() < 3 || top.empty() || (around.empty() && !Message[1].empty()) || !offset) {
        Log::Warning("Leaderboard answer: a list or the rank offset does not read");
        LeaderboardsScoresFailed();
        return;
    }
    std::string nums, names, scores;
    for (size_t i = 0; i < top.size(); ++i) {
        nums += fmt::format("{}.\n", i + 1);
        names += ShownName(top[i].escapedName) + "\n";
        scores += top[i].score + "\n";
    }
    SetText(BoardsLeftNum, nums);
    SetText(BoardsLeftName, names);
    SetText(BoardsLeftScore, scores);

    // The player's line is the seventh one when the server put the player there; the name is
    // compared as the player would see it, since the server escapes a "-" in a name too.
    const std::string me = protocol::FilterName(PlayerName);
    nums.clear(), names.clear(), scores.clear();
    for (size_t j = 0; j < around.size(); ++j) {
        const int64_t rank = int64_t(*offset) + int64_t(j) + 1;
        const std::string name = ShownName(around[j].escapedName);
        const bool mine = j == kPlayerLine && !me.empty() && protocol::UnescapeURLOr(around[j].escapedName) == me;
        const std::string num = fmt::format("{}.", rank);
        nums += (mine ? Highlight(num) : num) + "\n";
        names += (mine ? Highlight(name) : name) + "\n";
        scores += (mine ? Highlight(around[j].score) : around[j].score) + "\n";
    }
    SetText(BoardsRightNum, nums);
    SetText(BoardsRightName, names);
    SetText(BoardsRightScore, scores);
}

void Menus::LeaderboardsScoresFailed() {
    Hid("Loading");
    Show(BoardsError, true);
    for (auto* t : {&BoardsLeftNum, &BoardsLeftName, &BoardsLeftScore, &BoardsRightNum, &BoardsRightName,
                    &BoardsRightScore})
        SetText(*t, "");
}

// The screen's buttons: exit, and the arrows, which skip the boards the screen never shows.
void Menus::LeaderboardsWasPressed(const std::string& Name) {
    const int n = int(App::Leaderboards.size());
    const bool anyShown = [&] {
        for (const auto& b : App::Leaderboards)
            if (!Hidden(b)) return true;
        return false;
    }();
    if (Name == "LeaderboardsExit") {
        StopRoutine("LeaderboardsCall");
        Hid("Leaderboards");
        Hid("Loading");
    } else if ((Name == "LeaderboardsArrowLeft" || Name == "LeaderboardsArrowRight") && anyShown) {
        const int step = Name == "LeaderboardsArrowLeft" ? -1 : 1;
        do CurrentBoard = ((CurrentBoard + step) % n + n) % n;
        while (Hidden(App::Leaderboards[size_t(CurrentBoard)]));
        LeaderboardsSetup();
    }
}
