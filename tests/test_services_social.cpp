// Friends, leaderboards and achievements in the game's own scene on one device, with the
// server's answers scripted: what each friend-code answer shows, the code sent escaped, a
// server that is down or too slow, the leaderboard screen's columns, ranks, highlighted line
// and arrows, garbage board answers, score posts and achievement payouts.
#include <gtest/gtest.h>

#include "game_state.h"

#include <filesystem>
#include <string>
#include <vector>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/menus.h"
#include "launch/app.h"
#include "match/game.h"
#include "platform/engine.h"
#include "platform/game_services.h"
#include "platform/http.h"
#include "platform/links.h"
#include "platform/log.h"
#include "platform/widgets.h"
#include "services/protocol.h"
#include "services/server_url.h"

namespace fs = std::filesystem;
using namespace engine;

namespace {
const std::string kRoot = "http://social.test";
const std::string kFriends = kRoot + "/System/FootballQuorvane/friends.php";
const std::string kBoards = kRoot + "/System/Boards.php";
const std::string kPost = kRoot + "/System/Soards.php";

class SocialTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = game_state::TestDataFolder("qv-social-");
        game_state::Reset();
        Device::SetId("social_device");
        SetServerRoot(kRoot);
    }
    void TearDown() override {
        runner.reset();
        for (auto& a : App::Achievements) a.Progress = 0, a.LocalReported = false;
        for (auto& b : App::Leaderboards) b.Score = 0;
        GameServicesHost::Set(nullptr);
        SetServerRoot("");
        Menus::ResetForTests();
        Saver::ResetForTests();
        Http::Shutdown();
        fs::remove_all(data);
    }
    // A returning player named `name`, the server's answers scripted by the fake.
    void Launch(const std::string& name = "Kicker") {
        Saver::Set("LaunchedBefore", true);
        Saver::Set("ViewedMenuTutorial", true);
        Saver::Set("PlayerName", name);
        Saver::Set("code", std::string("MYC0DE"));
        Saver::Save();
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = data.string();
        runner = std::make_unique<headless::Runner>(o);
        fake = &FakeHttpTransport::Install();
        Run("screen 960 640 160\nstart\nseconds 3\n");
        ASSERT_NE(Menus::Menu, nullptr);
        fake->ClearRequests();
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    std::string TextOf(const std::string& name) {
        Object* o = Engine::FindIncludingInactive(name);
        Text* t = o ? o->Get<Text>() : nullptr;
        return t ? t->text : "(none)";
    }
    bool Active(const std::string& name) {
        Object* o = Engine::FindIncludingInactive(name);
        return o && o->activeInHierarchy();
    }
    std::vector<FakeHttpRecord> RequestsTo(const std::string& prefix) {
        std::vector<FakeHttpRecord> out;
        for (const auto& r : fake->Requests())
            if (r.url.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }
    static std::string Field(const FakeHttpRecord& r, const std::string& name) {
        for (const auto& [k, v] : r.fields)
            if (k == name) return v;
        return "(missing)";
    }
    // The friends screen with `code` typed into its box, then the add button.
    void AddCode(const std::string& code) {
        Run("press TickerFriend\nframes 2\npress FriendCodeBox\nframes 1\n");
        Run("key backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\n");
        Run("type " + code + "\nframes 1\nkey done\nframes 1\npress FriendAdd\nframes 2\n");
    }
    void OpenBoards() { Run("press MainTrophies\nframes 2\npress AccoladesLeaderboards\nseconds 1\n"); }

    fs::path data;
    std::unique_ptr<headless::Runner> runner;
    FakeHttpTransport* fake = nullptr;
};
}  // namespace

// Each answer of the friends script and the status line it leaves; only an added friend
// counts, once. The code goes out in upper case with the friend vcode, and the add button
// is hidden while the request runs.
TEST_F(SocialTest, FriendCodeAnswersAndTheirStatusLines) {
    Launch();
    struct Case { const char* answer; const char* status; int friends; };
    int n = 0;
    for (const Case& c : {Case{"1:Bob%20Jones", "Friend added!", 1}, Case{"3", "You are already friends.", 1},
                          Case{"2", "No player has that code.", 1}, Case{"4", "No player has that code.", 1},
                          Case{"1", "Friend added!", 2}}) {
        fake->AnswerPrefix(kFriends, FakeHttpAnswer(c.answer, 200, 30));
        AddCode("abc234");
        EXPECT_EQ(TextOf("FriendEnterBoxBody"), "Adding...") << c.answer;
        EXPECT_FALSE(Active("FriendAdd")) << c.answer;
        Run("frames 40\n");
        EXPECT_EQ(TextOf("FriendEnterBoxBody"), c.status) << c.answer;
        EXPECT_TRUE(Active("FriendAdd")) << c.answer;
        EXPECT_EQ(Saver::GetInt("friends"), c.friends) << c.answer;
        ++n;
    }
    const auto sent = RequestsTo(kFriends);
    ASSERT_EQ(int(sent.size()), n);
    EXPECT_EQ(sent[0].url, kFriends + "?tag=social_device&code=ABC234&vcode=" +
                               protocol::VcodeText(protocol::FriendVcodeFor("social_device", "ABC234")));
    EXPECT_EQ(TextOf("TickerFriends"), "2");  // "AddFriends" carried the saved count
    // Each added friend went to the "friends" board (category 3) with the new total.
    const auto posts = RequestsTo(kPost);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(Field(posts[0], "cat"), "3");
    EXPECT_EQ(Field(posts[1], "score"), "2");
}

// A code of the wrong length never reaches the server; the box keeps letters and digits only,
// six at most; an answer the game does not know leaves the status line; a server that is down
// or slower than 16 seconds of frame time asks for a later try, the code stays in the box, and
// a late answer changes nothing.
TEST_F(SocialTest, FriendCodeFailurePaths) {
    Launch();
    AddCode("abc23");
    EXPECT_EQ(TextOf("FriendEnterBoxBody"), "Codes must have 6 characters.");
    EXPECT_TRUE(RequestsTo(kFriends).empty());
    Run("press FriendCodeBox\nframes 1\ntype 4%z!\nframes 1\nkey done\nframes 1\n");
    EXPECT_EQ(TextOf("FriendCodeText"), "abc234");

    struct Case { FakeHttpAnswer answer; const char* wait; const char* status; };
    for (const Case& c : {Case{FakeHttpAnswer("hello:1"), "frames 5", "Adding..."},
                          Case{FakeHttpAnswer::Failure("Connection refused"), "frames 5", "Please try again later."},
                          Case{FakeHttpAnswer("", 500), "frames 5", "Please try again later."},
                          Case{FakeHttpAnswer("1", 200, 1100), "seconds 16.2", "Please try again later."}}) {
        fake->AnswerPrefix(kFriends, c.answer);
        Run("press FriendAdd\nframes 1\n" + std::string(c.wait) + "\n");
        EXPECT_EQ(TextOf("FriendEnterBoxBody"), c.status) << c.wait << " " << c.answer.body;
        EXPECT_TRUE(Active("FriendAdd"));
        EXPECT_EQ(TextOf("FriendCodeText"), "abc234");
    }
    Run("seconds 3\n");  // the slow answer arrives after the time limit: ignored
    EXPECT_EQ(Saver::GetInt("friends"), 0);
    EXPECT_EQ(TextOf("FriendEnterBoxBody"), "Please try again later.");
}

// A text field may let anything through: whatever the code holds goes out as one escaped
// query value, and its vcode is that of the code as typed.
TEST_F(SocialTest, TheCodeReachesTheRequestEscaped) {
    Launch();
    fake->AnswerPrefix(kFriends, FakeHttpAnswer("2"));
    Run("press TickerFriend\nframes 2\n");
    Menus::Menu->FriendCodeText->text = "a&b=c ";
    Menus::Menu->AddFriend();
    Run("frames 3\n");
    const auto sent = RequestsTo(kFriends);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].url, kFriends + "?tag=social_device&code=A%26B%3dC+&vcode=" +
                               protocol::VcodeText(protocol::FriendVcodeFor("social_device", "A&B=C ")));
}

// The invitation e-mail carries the player's code and the download links.
TEST_F(SocialTest, InvitationEmailCarriesTheCode) {
    Launch();
    std::vector<std::string> opened;
    Links::SetRecorder([&](const std::string& url) { opened.push_back(url); });
    Run("press TickerFriend\nframes 2\npress FriendEmailCode\nframes 2\n");
    Links::SetRecorder(nullptr);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("mailto:?subject=", 0), 0u) << opened[0];
    EXPECT_NE(opened[0].find("MYC0DE"), std::string::npos) << opened[0];
    EXPECT_NE(opened[0].find("Google Play"), std::string::npos) << opened[0];
}

// The example board: the top list on the left with ranks from 1; the list around the player
// on the right from the rank offset, the player's own seventh line highlighted.
TEST_F(SocialTest, LeaderboardScreenShowsBothListsAndThePlayersLine) {
    Launch("me");
    fake->AnswerPrefix(kBoards, FakeHttpAnswer("bob-120,amy-90:a-10,b-9,c-8,d-7,e-6,f-5,me-5,g-4:41"));
    OpenBoards();
    ASSERT_TRUE(Active("Leaderboards"));
    EXPECT_FALSE(Active("Loading"));
    EXPECT_FALSE(Active("LeaderboardsError"));
    const auto asked = RequestsTo(kBoards);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].url, kBoards + "?game=FootballQuorvane&uID=social_device&cat=1");
    EXPECT_EQ(TextOf("LeaderboardsTitle"), "TOTAL WINS");
    EXPECT_EQ(TextOf("LeaderboardsLeftNum"), "1.\n2.\n");
    EXPECT_EQ(TextOf("LeaderboardsLeftName"), "bob\namy\n");
    EXPECT_EQ(TextOf("LeaderboardsLeftScore"), "120\n90\n");
    const std::string on = "<b><color=#47e7ff>", off = "</color></b>";
    EXPECT_EQ(TextOf("LeaderboardsRightNum"), "42.\n43.\n44.\n45.\n46.\n47.\n" + on + "48." + off + "\n49.\n");
    EXPECT_EQ(TextOf("LeaderboardsRightName"), "a\nb\nc\nd\ne\nf\n" + on + "me" + off + "\ng\n");
    EXPECT_EQ(TextOf("LeaderboardsRightScore"), "10\n9\n8\n7\n6\n5\n" + on + "5" + off + "\n4\n");

    // Another player's name is shown as a name: unescaped, no control characters or mark-up;
    // the same name off the seventh line, or another name on it, is not highlighted.
    fake->AnswerPrefix(kBoards, FakeHttpAnswer("ev%3cb%3e%0ail%2dx-3:me-9,a-8:0"));
    Run("press LeaderboardsArrowLeft\nseconds 1\n");
    EXPECT_EQ(TextOf("LeaderboardsLeftName"), "evbil-x\n");
    EXPECT_EQ(TextOf("LeaderboardsRightNum"), "1.\n2.\n");
    EXPECT_EQ(TextOf("LeaderboardsRightName"), "me\na\n");

    Run("press LeaderboardsExit\nframes 2\n");
    EXPECT_FALSE(Active("Leaderboards"));
    EXPECT_TRUE(Active("Accolades"));
}

// The arrows go round the boards and skip the one the screen never shows ("Friend Wins").
TEST_F(SocialTest, LeaderboardArrowsSkipHiddenBoards) {
    Launch();
    fake->AnswerPrefix(kBoards, FakeHttpAnswer("bob-1::0"));
    OpenBoards();
    struct Case { const char* arrow; int board; const char* title; };
    for (const Case& c : {Case{"LeaderboardsArrowLeft", 7, "HIGH SCORE"}, Case{"LeaderboardsArrowRight", 0, "TOTAL WINS"},
                          Case{"LeaderboardsArrowRight", 1, "GAMES PLAYED"}, Case{"LeaderboardsArrowRight", 2, "FRIENDS"},
                          Case{"LeaderboardsArrowRight", 4, "LEVEL"}, Case{"LeaderboardsArrowLeft", 2, "FRIENDS"}}) {
        fake->ClearRequests();
        Run(std::string("press ") + c.arrow + "\nseconds 1\n");
        EXPECT_EQ(Menus::CurrentBoard, c.board) << c.arrow;
        EXPECT_EQ(TextOf("LeaderboardsTitle"), c.title);
        const auto asked = RequestsTo(kBoards);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].url.substr(asked[0].url.rfind('=') + 1), std::to_string(c.board + 1));
    }
    EXPECT_FALSE(Active("LeaderboardsError"));  // an empty list around the player is no failure
}

// Every malformed board answer, a server that is down and one slower than 16 seconds: the
// error line, empty columns, no loading overlay.
TEST_F(SocialTest, LeaderboardFailuresShowTheErrorLine) {
    Launch();
    struct Case { FakeHttpAnswer answer; const char* wait; };
    const char* garbage[] = {"", "bob:a-1:0", "bob-1", "bob-1:a-1", "bob-x:a-1:0", "bob-1:a:0", "bob-1:a-1:x",
                             "bob-1:a-1:-3", ":a-1:0"};
    std::vector<Case> cases;
    for (const char* g : garbage) cases.push_back({FakeHttpAnswer(g), "seconds 1"});
    cases.push_back({FakeHttpAnswer::Failure("Connection refused"), "seconds 1"});
    cases.push_back({FakeHttpAnswer("bob-1:a-1:0", 404), "seconds 1"});
    cases.push_back({FakeHttpAnswer("bob-1:a-1:0", 200, 1100), "seconds 17"});
    OpenBoards();
    for (const Case& c : cases) {
        fake->AnswerPrefix(kBoards, FakeHttpAnswer("bob-1:a-1:0"));
        Run("press LeaderboardsArrowRight\nseconds 1\n");
        ASSERT_EQ(TextOf("LeaderboardsLeftName"), "bob\n");
        fake->AnswerPrefix(kBoards, c.answer);
        Run(std::string("press LeaderboardsArrowLeft\n") + c.wait + "\n");
        EXPECT_TRUE(Active("LeaderboardsError")) << c.answer.body;
        EXPECT_EQ(TextOf("LeaderboardsError"), "Couldn't load the scores.");
        EXPECT_FALSE(Active("Loading")) << c.answer.body;
        for (const char* t : {"LeaderboardsLeftNum", "LeaderboardsLeftName", "LeaderboardsLeftScore",
                              "LeaderboardsRightNum", "LeaderboardsRightName", "LeaderboardsRightScore"})
            EXPECT_EQ(TextOf(t), "") << c.answer.body << " " << t;
    }
}

// Scores go to the server with each change under the board's category, the escaped name and
// the score vcode; a best value that is not beaten is neither saved nor posted.
TEST_F(SocialTest, ScoreReportsArePosted) {
    Launch("Jo Ann");
    Menus::Score("friends");
    Menus::Score("friends");
    Menus::HighScore("highestScore", 12);
    Menus::HighScore("highestScore", 9);
    Run("frames 2\n");
    const auto posts = RequestsTo(kPost);
    ASSERT_EQ(posts.size(), 3u);
    struct Want { const char* cat; int score; };
    const Want want[] = {{"3", 1}, {"3", 2}, {"8", 12}};
    for (size_t i = 0; i < posts.size(); ++i) {
        EXPECT_EQ(posts[i].method, HttpMethod::Post);
        EXPECT_EQ(Field(posts[i], "uID"), "social_device");
        EXPECT_EQ(Field(posts[i], "tag"), "Jo+Ann");
        EXPECT_EQ(Field(posts[i], "game"), "FootballQuorvane");
        EXPECT_EQ(Field(posts[i], "cat"), want[i].cat);
        EXPECT_EQ(Field(posts[i], "score"), std::to_string(want[i].score));
        EXPECT_EQ(Field(posts[i], "vcode"),
                  protocol::VcodeText(protocol::ScoreVcodeFor("Jo+Ann", "FootballQuorvane", std::stoi(want[i].cat),
                                                              want[i].score)));
    }
    EXPECT_EQ(Saver::GetInt("highestScore"), 12);
    Menus::Menu->UseTarvolinLeaderboards = false;  // the scene's switch for the server boards
    Menus::Score("friends");
    Run("frames 2\n");
    EXPECT_EQ(RequestsTo(kPost).size(), 3u);
    EXPECT_EQ(Saver::GetInt("friends"), 3);
}

// Saved progress, done flags and scores are what the tables hold after a start; a completed
// achievement pays its gold once when the scene asks for it and reaches the game service.
TEST_F(SocialTest, AchievementsLoadPayAndReachTheGameService) {
    Saver::Set("playoffChamp", 40.0f);
    Saver::Set("totalWins", int32_t(7));
    Saver::Set("Currency", int32_t(100));
    Launch();
    EXPECT_FLOAT_EQ(App::Achievements[1].Progress, 40.0f);
    EXPECT_FALSE(App::Achievements[1].LocalReported);
    EXPECT_EQ(App::Leaderboards[0].Score, 7);
    EXPECT_EQ(App::Leaderboards[0].Name, "Total Wins");
    EXPECT_EQ(Menus::Completion(), 0);

    auto services = std::make_unique<LocalGameServices>("Kicker");
    LocalGameServices* gs = services.get();
    GameServicesHost::Set(std::move(services));
    gs->Authenticate([](const ServiceResult&) {});
    gs->Poll();
    Menus::Menu->PayOutAchievementValue = true;
    Menus::Menu->Achievement("playoffChamp", 150);
    Menus::Menu->Achievement("playoffChamp", 50);  // done: no change, no second payout
    EXPECT_EQ(Saver::GetInt("Currency"), 100 + App::Achievements[1].Value);
    EXPECT_FLOAT_EQ(Saver::GetFloat("playoffChamp"), 100.0f);
    EXPECT_TRUE(Saver::GetBoolean("playoffChampLocalReported"));
    gs->Poll();
    ASSERT_EQ(gs->AchievementProgress().count(App::Achievements[1].GameServicesID), 1u);
    EXPECT_FLOAT_EQ(gs->AchievementProgress().at(App::Achievements[1].GameServicesID), 100.0f);

    Menus::Menu->PayOutAchievementValue = false;
    Menus::Menu->Achievement("seasonChamp", 100);
    EXPECT_EQ(Saver::GetInt("Currency"), 100 + App::Achievements[1].Value);

    // The publishing entry points: "id+value", a value that does not read is logged.
    Log::Clear();
    Menus::Menu->PublishingHighScore("level+12");
    Menus::Menu->PublishingAchievement("playAMatch+55.5");
    Menus::Menu->PublishingHighScore("level+twelve");
    Menus::Menu->PublishingAchievement("playAMatch");
    EXPECT_EQ(Saver::GetInt("level"), 12);
    EXPECT_FLOAT_EQ(App::Achievements[0].Progress, 55.5f);
    EXPECT_TRUE(Log::Contains("Couldn't report level high score because supplied value is not a float"));
    EXPECT_TRUE(Log::Contains("Couldn't report playAMatch achievement because supplied value is not a float"));

    for (auto& a : App::Achievements) a.Progress = 100;
    EXPECT_EQ(Menus::Completion(), 1);
    App::Achievements[5].Progress = 99.4f;  // rounds down: one short of all
    EXPECT_EQ(Menus::Completion(), 0);
}

// Without the server boards the button asks for a sign-in instead; the Amazon storefront has
// no leaderboards at all.
TEST_F(SocialTest, LeaderboardsNeedTheServerBoardsAndAStoreThatHasThem) {
    Launch();
    Menus::Menu->UseTarvolinLeaderboards = false;
    Run("press MainTrophies\nframes 2\npress AccoladesLeaderboards\nseconds 1\n");
    EXPECT_FALSE(Active("Leaderboards"));
    EXPECT_TRUE(Active("Popup"));
    EXPECT_EQ(TextOf("PopupText").rfind("PLEASE LOG IN TO", 0), 0u) << TextOf("PopupText");
    Menus::Menu->HidRec("Popup");

    Menus::Menu->UseTarvolinLeaderboards = true;
    Menus::RetainedAndroidStorefront = Menus::AndroidStorefronts::Amazon;
    Menus::AndroidStorefrontRead = true;
    Log::Clear();
    Run("press AccoladesLeaderboards\nseconds 1\n");
    EXPECT_FALSE(Active("Leaderboards"));
    EXPECT_TRUE(Log::Contains("No leaderboards supported on Amazon"));
    EXPECT_TRUE(RequestsTo(kBoards).empty());
}
