// Matchmaking and the rematch in the game scene, in-process: the answer reader against hostile
// records, the search's failure paths against a server that is down, slow or answering garbage
// (the popup, and nothing lost), the exit button, the minimum wait, the match report, leaving an
// online match by switching away, and the recorded opponent's rematch answer.
#include <chrono>
#include <fstream>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game_state.h"
#include "online_match_fixture.h"

#include "career/saver.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "match/game.h"
#include "match/matchmaking.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "services/server_url.h"

namespace {

const std::string kRecording = "1,7,Ri%20val,417,,,,2,,,0.4,,,37,,,,.5,0,600,,1.0,0,600,,1.0,0,600";

int Warnings(const std::string& about) {
    int n = 0;
    for (auto& l : engine::Log::TakeLines())
        n += l.level == engine::LogLevel::Warning && l.text.find(about) != std::string::npos;
    return n;
}

TEST(MatchAnswer, RecordsThatAreNotWhatTheGameSendsAreRefusedWhole) {
    engine::Log::SetEcho(false);
    engine::Log::TakeLines();
    auto found = matchmaking::ReadAnswer(kRecording, "test");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Mode, 1);
    EXPECT_EQ(found->DatabaseID, 7);
    EXPECT_EQ(found->Name, "Ri val");
    EXPECT_EQ(found->Seed, 417);
    EXPECT_EQ(found->Prefix, (std::vector<std::string>{"2", "0.4", "37"}));
    EXPECT_EQ(found->Action, std::optional<std::string>(".5,0,600,,1.0,0,600,,1.0,0,600"));
    // A live peer's introduction has no kicks; names lose what would break a name list.
    found = matchmaking::ReadAnswer("3,0,A%2cb%0a%3aC,-12,,,,0,,,0.5,,,0", "test");
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->Action);
    EXPECT_EQ(found->Name, "AbC");
    EXPECT_EQ(Warnings("test"), 0);

    const std::string tail = ",,,,0,,,0.5,,,10,,,,.5,0,600";
    for (const std::string& bad : {std::string("garbage"), std::string("1,2,Bee"), std::string("1,2,Bee,417"),
                                   "x,2,Bee,417" + tail, "1,2,Bee,0" + tail, "1,2,Bee,1001" + tail,
                                   "1,2,Bee,4.5" + tail, "0,2,Bee,417" + tail, "1000,2,Bee,417" + tail,
                                   "1,-3,Bee,417" + tail, "1,99999999999,Bee,417" + tail, "1,2,Bee,417,9" + tail,
                                   "1,2,Bee, 417" + tail, "1,2,Bee,417" + tail + std::string(20000, '0'),
                                   std::string("\x01\x02\xff,,,,"), std::string(",,,,,,,,")}) {
        EXPECT_FALSE(matchmaking::ReadAnswer(bad, "test")) << bad.substr(0, 40);
        EXPECT_EQ(Warnings("test"), 1) << bad.substr(0, 40);
    }

    // A rematch answer keeps its well-formed recordings, in order, and no more than it may.
    const auto kept = matchmaking::RematchRecords(kRecording + ",,,,,,,,garbage,,,,,,,," +
                                                  "1,7,Rival,-5,,,,0,,,0.5,,,0,,,,.5,0,600,,1.0,0,600");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], kRecording);
    EXPECT_EQ(Warnings("Rematch answer"), 1);
    std::string many;
    for (int i = 0; i < 30; ++i) many += (i ? ",,,,,,,," : "") + kRecording;
    EXPECT_EQ(matchmaking::RematchRecords(many).size(), matchmaking::kMaxRematchRecords);
    EXPECT_TRUE(matchmaking::RematchRecords("").empty());
    engine::Log::TakeLines();
}

// The game scene on the headless runtime, a named player past the tutorial, on the play screen.
class OnlineMatchPaths : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-online-");
        game_state::Reset();
        engine::Device::SetId("online_paths");
        headless::Options o;
        o.assetsDir = QV_ASSETS_DIR;
        o.scenes = {"scenes/game.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        Run("screen 960 640 163\nseed 11\nstart\nseconds 2\n");
        ASSERT_NE(Menus::Menu, nullptr);
        menu = Menus::Menu;
        game = engine::Engine::Find("Camera")->Get<Game>();
        ASSERT_NE(game, nullptr);
        if (Loc::LocalizationDictionary.empty()) Loc::LoadLanguage("English");
        Menus::PlayerName = "Tester";
        Saver::Set("ViewedMenuTutorial", true);
        MatchState::IsTutorial = false;
        MatchState::TutorialAllow = "";
        MatchState::FoundOpponent = MatchState::IsRematch = MatchState::WaitingForRematch = false;
        MatchState::RematchResponse = 0;
        MatchState::RematchData.clear();
        MatchState::OpponentName = "";
        MatchState::RetainingRandomSeed = false;
        game->StartLoadGame(0);
        Run("seconds 2\n");
        ASSERT_TRUE(Active("Play"));
    }
    void TearDown() override {
        runner.reset();
        SetServerRoot("");
        Menus::ResetForTests();
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    bool Active(const std::string& name) {
        engine::Object* o = menu->GetTransform(name);
        return o && o->activeInHierarchy();
    }
    // Frames at about the wall clock's pace while a real request travels.
    void Pace() {
        for (int i = 0; i < 3000 && engine::Http::ActiveCount() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            Run("frames 1\n");
        }
    }
    static std::string Shown(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\n' && i + 1 < s.size() && s[i + 1] == ' ') continue;
            out += char(std::toupper((unsigned char)s[i]));
        }
        return out;
    }
    std::string PopupHead() { return Shown(menu->PopupHeadText ? menu->PopupHeadText->text : ""); }
    std::string PopupBody() { return Shown(menu->PopupText ? menu->PopupText->text : ""); }
    static std::string L(const std::string& key) { return Shown(Loc::L(key)); }
    std::string Speech() {
        engine::Text* t = menu->GetText("GameOverSpeech");
        return t ? t->text : "<none>";
    }
    // What a failed search must leave as it was.
    std::vector<int> Kept() {
        return {Saver::GetInt("Currency"), Saver::GetInt("totalWins"), Saver::GetInt("totalLosses"),
                Saver::GetInt("gamesPlayed")};
    }
    // A search answered by the fake server with `answer`, up to the start of the match.
    engine::FakeHttpTransport& FindWith(const std::string& answer) {
        auto& fake = engine::FakeHttpTransport::Install();
        fake.Answer(matchmaking::ScriptURL("GameRetrieve.php"), engine::FakeHttpAnswer(answer));
        Run("press PlayExhibition\n");
        return fake;
    }

    std::filesystem::path dir;
    std::unique_ptr<headless::Runner> runner;
    Menus* menu = nullptr;
    Game* game = nullptr;
};

// Down, slow past the 20 seconds, or answering what is not a recording: the player stays in the
// menus with "MatchmakingFailed" / "TryLater", and nothing the player has changes.
TEST_F(OnlineMatchPaths, AServerDownSlowOrAnsweringGarbageEndsInTheFailurePopupWithNothingLost) {
    struct Case {
        const char* what;
        std::string answer;
        bool hold = false, down = false;
    };
    const Case cases[] = {
        {"down", "", false, true},
        {"slow", "", true},
        {"empty answer", ""},
        {"plain garbage", "<html>Service Unavailable</html>"},
        {"head without a prefix", "1,2,Bee,417"},
        {"seed out of range", "1,2,Bee,99999,,,,0,,,0.5,,,10,,,,.5,0,600"},
        {"recording in the menus' mode", "0,2,Bee,417,,,,0,,,0.5,,,10,,,,.5,0,600"},
        {"broken bytes", std::string("\x01\xfe\xff,,,,\x02")},
    };
    Saver::Set("Currency", 123);
    const std::vector<int> before = Kept();
    for (const Case& c : cases) {
        online::StubServer stub(c.answer, c.hold);
        SetServerRoot(c.down ? "http://127.0.0.1:" + std::to_string(online::ClosedPort()) : stub.Root());
        engine::Log::TakeLines();
        Run("press PlayExhibition\nframes 2\n");
        ASSERT_TRUE(Active("Loading")) << c.what;
        if (!c.hold) Pace();
        if (c.hold) {
            Run("seconds 19\n");
            EXPECT_TRUE(Active("Loading")) << c.what << ": 19 seconds are not yet the limit";
            EXPECT_FALSE(Active("Popup")) << c.what;
            Run("seconds 1.5\n");
        } else {
            Run("seconds 6\n");
        }
        EXPECT_FALSE(Active("Loading")) << c.what;
        EXPECT_TRUE(Active("Popup")) << c.what;
        EXPECT_EQ(PopupHead(), L("MatchmakingFailed")) << c.what;
        EXPECT_EQ(PopupBody(), L("TryLater")) << c.what;
        EXPECT_EQ(MatchState::GameMode, 0) << c.what;
        EXPECT_FALSE(MatchState::FoundOpponent) << c.what;
        EXPECT_EQ(Kept(), before) << c.what;
        EXPECT_EQ(engine::Http::ActiveCount(), 0u) << c.what << ": the request is not left behind";
        if (!c.down) EXPECT_EQ(stub.Requests(), 1) << c.what;
        Run("press Popup1\nseconds 1\n");
        ASSERT_FALSE(Active("Popup")) << c.what;
    }
}

TEST_F(OnlineMatchPaths, TheOverlaysExitAbandonsTheSearchWithoutAPopup) {
    online::StubServer stub("", true);
    SetServerRoot(stub.Root());
    Run("press PlayExhibition\nseconds 1\n");
    ASSERT_TRUE(Active("Loading"));
    Run("press EXIT\nseconds 1\n");
    EXPECT_FALSE(Active("Loading"));
    EXPECT_FALSE(Active("Popup"));
    EXPECT_EQ(MatchState::GameMode, 0);
    EXPECT_EQ(engine::Http::ActiveCount(), 0u);
    Run("seconds 25\n");  // nothing comes back later either
    EXPECT_FALSE(Active("Popup"));
    EXPECT_EQ(MatchState::GameMode, 0);
}

// An answer in at once is held until the minimum wait (at least half a second); the recording
// then sets the match: its mode, the opposite seed (the other side, the same wind), its name,
// its ball's wind factor and popularity, and its kicks to replay.
TEST_F(OnlineMatchPaths, ARecordingFoundAtOnceWaitsForTheMinimumAndSetsTheMatch) {
    Saver::Set("totalWins", 4);
    Saver::Set("totalLosses", -2);  // an edited save: the server takes no negative count
    auto& fake = FindWith(kRecording);
    Run("frames 18\n");  // 0.3 seconds
    ASSERT_EQ(fake.Requests().size(), 1u);
    EXPECT_EQ(fake.Requests()[0].method, engine::HttpMethod::Post);
    EXPECT_EQ(fake.Requests()[0].fields,
              (engine::HttpFields{{"SystemName", "FootballQuorvane"}, {"DeviceID", "online_paths"}, {"GameMode", "1"},
                                  {"OpponentDatabaseID", "0"}, {"Advantage", "0"}, {"Level", "1"}, {"Wins", "4"},
                                  {"Losses", "0"}}));
    EXPECT_EQ(engine::Http::ActiveCount(), 0u);
    EXPECT_TRUE(Active("Loading")) << "the answer is in, the overlay still holds";
    EXPECT_EQ(MatchState::GameMode, 0);
    Run("seconds 6\n");
    EXPECT_EQ(MatchState::GameMode, 1);
    EXPECT_TRUE(MatchState::IsSim);
    EXPECT_TRUE(MatchState::FoundOpponent);
    EXPECT_EQ(MatchState::RandomSeed, -417);
    EXPECT_EQ(MatchState::OpponentName, "Ri val");
    EXPECT_EQ(MatchState::OpponentDatabaseID, 7);
    EXPECT_EQ(MatchState::MatchActionOpp, ".5,0,600,,1.0,0,600,,1.0,0,600");
    EXPECT_FLOAT_EQ(game->OppResistance, 0.4f);
    EXPECT_EQ(game->OpponentPopularity, 37);
    EXPECT_EQ(game->OppName, "Ri val");
    EXPECT_FLOAT_EQ(engine::Engine::Find("Camera")->transform.position().x, -0.3f);
}

// Only a match of more than MinActionForReporting characters is reported; a season match
// reports mode 1; the name travels escaped.
TEST_F(OnlineMatchPaths, TheReportGoesOutOnlyForMatchesLongEnoughWithItsFieldsInOrder) {
    auto& fake = engine::FakeHttpTransport::Install();
    fake.Answer(matchmaking::ScriptURL("GameReport.php"), engine::FakeHttpAnswer("1:1"));
    Menus::PlayerName = "Kick Ace";
    MatchState::GameMode = -1;
    MatchState::RandomSeed = -321;
    for (size_t length : {size_t(100), size_t(101)}) {
        fake.ClearRequests();
        MatchState::MatchAction = std::string(length, '5');
        menu->StartRoutine("ReportYourSimData", menu->ReportYourSimData());
        Run("frames 3\n");
        ASSERT_EQ(fake.Requests().size(), length > 100 ? 1u : 0u) << length;
    }
    EXPECT_EQ(fake.Requests()[0].url, matchmaking::ScriptURL("GameReport.php"));
    EXPECT_EQ(fake.Requests()[0].fields,
              (engine::HttpFields{{"SystemName", "FootballQuorvane"}, {"DeviceID", "online_paths"}, {"Advantage", "0"},
                                  {"Level", "1"}, {"GameMode", "1"}, {"PlayerName", "Kick+Ace"},
                                  {"RandomSeed", "-321"}, {"MatchPrefix", MatchState::MatchPrefix},
                                  {"MatchAction", std::string(101, '5')}}));
    EXPECT_EQ(MatchState::MatchPrefix.substr(0, 4), "0,,,");
    MatchState::GameMode = 0;
}

// Switching away from a running online match loses it and brings the menus back with the
// popup; on its game-over screen it only brings the menus back; in the menus it does nothing.
TEST_F(OnlineMatchPaths, SwitchingAwayFromAnOnlineMatchLosesItAndReturnsToTheMenus) {
    Run("pause\nresume\nseconds 1\n");
    EXPECT_EQ(Saver::GetInt("totalLosses"), 0);
    EXPECT_FALSE(Active("Popup"));

    for (bool ended : {false, true}) {
        FindWith(kRecording);
        Run("seconds 10\n");
        ASSERT_EQ(MatchState::GameMode, 1);
        if (ended) MatchState::GameEnded = true;  // the game-over screen of this match
        const int losses = Saver::GetInt("totalLosses");
        Run("pause\nresume\nseconds 2\n");  // a suspended game runs no frames: the menus come after
        EXPECT_EQ(MatchState::GameMode, 0) << ended;
        EXPECT_FALSE(MatchState::FoundOpponent) << ended;
        EXPECT_EQ(Saver::GetInt("totalLosses"), losses + (ended ? 0 : 1)) << ended;
        EXPECT_TRUE(Active("Popup")) << ended;
        EXPECT_EQ(PopupHead(), L("Disconnected")) << ended;
        EXPECT_EQ(PopupBody(), ended ? Shown("The connection to your opponent has been interrupted")
                                     : L("YouDisconnected"))
            << ended;
        Run("press Popup1\nseconds 1\n");
    }
}

// The game service's word that the opponent left ends a recorded match with the "SoreLoser"
// popup over the menus; in the menus it changes nothing.
TEST_F(OnlineMatchPaths, AnOpponentLeavingARecordedMatchEndsItWithThePopup) {
    menu->AsyncOpponentDisconnected();
    Run("seconds 2\n");
    EXPECT_FALSE(Active("Popup"));
    FindWith(kRecording);
    Run("seconds 10\n");
    ASSERT_EQ(MatchState::GameMode, 1);
    menu->object()->SendMessage("AsyncOpponentDisconnected", {}, engine::Receiver::Required);
    Run("seconds 2\n");
    EXPECT_EQ(MatchState::GameMode, 0);
    EXPECT_TRUE(Active("Popup"));
    EXPECT_EQ(PopupHead(), L("OpponentDisconnected"));
    EXPECT_EQ(PopupBody(), L("SoreLoser"));
}

// The recorded opponent's answer after the game-over screen opens: a failed or empty request
// declines at once, whatever its mood.
TEST_F(OnlineMatchPaths, AFailedOrEmptyRematchRequestDeclines) {
    for (const engine::FakeHttpAnswer& answer :
         {engine::FakeHttpAnswer(""), engine::FakeHttpAnswer::Failure("Connection refused"),
          engine::FakeHttpAnswer("garbage")}) {
        auto& fake = engine::FakeHttpTransport::Install();
        fake.Answer(matchmaking::ScriptURL("GameRetrieve.php"), answer);
        MatchState::IsSim = true;
        MatchState::GameEnded = true;
        MatchState::NextMode = 1;
        MatchState::OpponentDatabaseID = 7;
        MatchState::IsRematch = true;
        game->StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
        ASSERT_EQ(fake.Requests().size(), 1u);
        EXPECT_EQ(fake.Requests()[0].fields[3], (std::pair<std::string, std::string>{"OpponentDatabaseID", "7"}));
        Run("seconds 10.5\n");
        EXPECT_EQ(MatchState::RematchResponse, -1);
        EXPECT_FALSE(MatchState::IsRematch);
        EXPECT_EQ(Speech(), Loc::L("GO_GiveUp"));
        EXPECT_FLOAT_EQ(menu->GetTexture("GameOverRematch")->color.r, 0.25f);
        game->StopAllRoutines();
    }
    MatchState::GameEnded = false;
}

// An opponent that asks: one answer's further recordings wait for the next rematches, a second
// press is ignored, and the rematch keeps the opponent's name while playing the next recording.
TEST_F(OnlineMatchPaths, AnAskingOpponentsRematchPlaysTheNextRecordingAndKeepsTheRest) {
    auto& fake = engine::FakeHttpTransport::Install();
    fake.Handle(matchmaking::ScriptURL("GameRetrieve.php"),
                [](engine::HttpMethod, const std::string&, const engine::HttpFields& f) {
                    if (f.size() > 3 && f[3].second == "0") return engine::FakeHttpAnswer(kRecording);
                    return engine::FakeHttpAnswer("1,7,Other,-55,,,,0,,,0.5,,,0,,,,.5,0,600,,,,,,,,"
                                                  "1,7,Other,66,,,,0,,,0.5,,,0,,,,.5,0,600,,,,,,,,"
                                                  "1,7,Other,77,,,,0,,,0.5,,,0,,,,.5,0,600");
                });
    Run("press PlayExhibition\nseconds 6\n");
    ASSERT_EQ(MatchState::GameMode, 1);
    ASSERT_EQ(MatchState::OpponentName, "Ri val");
    // The opponent's mood is drawn: seeds until it asks (four in five do).
    bool asked = false;
    for (unsigned seed = 1; seed < 20 && !asked; ++seed) {
        game->StopAllRoutines();
        menu->StopRoutine("RematchRequestedByOpponent");
        MatchState::RematchData.clear();
        MatchState::GameEnded = true;
        engine::Random::Seed(seed);
        game->StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
        Run("seconds 10.5\n");
        asked = MatchState::RematchResponse == 1;
    }
    ASSERT_TRUE(asked);
    EXPECT_EQ(Speech(), Loc::L("GO_PlayAgain"));
    EXPECT_EQ(MatchState::RematchData.size(), 2u);
    const size_t requests = fake.Requests().size();

    menu->RematchWasPressed("GameOverRematch");
    menu->RematchWasPressed("GameOverRematch");  // ignored
    EXPECT_TRUE(MatchState::WaitingForRematch);
    Run("frames 2\n");
    EXPECT_FLOAT_EQ(menu->GetTexture("GameOverRematch")->color.r, 0.25f) << "pressed: no more taps";
    Run("seconds 6\n");
    EXPECT_EQ(MatchState::GameMode, 1);
    EXPECT_TRUE(MatchState::IsRematch);
    EXPECT_EQ(MatchState::RandomSeed, 55);
    EXPECT_EQ(MatchState::OpponentName, "Ri val") << "a rematch keeps the name";
    EXPECT_EQ(game->OppName, "Ri val");
    EXPECT_EQ(MatchState::RematchData.size(), 2u);

    // The next offer takes a stored recording without a request.
    MatchState::GameEnded = true;
    game->StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
    Run("frames 2\n");
    EXPECT_EQ(fake.Requests().size(), requests);
    game->StopAllRoutines();
    MatchState::GameEnded = false;
}

}  // namespace

namespace {

// The new UI's game-over parts: a speech bubble and two buttons whose taps the widgets deliver.
const char* kNewUIGameOver = R"({"name": "rematch_ui", "objects": [
  {"name": "Camera", "components": [{"type": "Menus"}]},
  {"name": "UI", "components": [{"type": "Canvas", "renderMode": "overlay"}], "children": [
    {"name": "GameOver", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "position": [0, 0], "size": [0, 0]},
     "components": [], "children": [
      {"name": "GameOverSpeechBubble", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
        "position": [0, 200], "size": [300, 80]}, "components": [{"type": "Image"}], "children": [
        {"name": "GameOverSpeech", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
          "position": [0, 0], "size": [300, 80]}, "components": [{"type": "Text", "text": "..."}]}]},
      {"name": "GameOverRematch", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
        "position": [-150, -100], "size": [200, 80]}, "components": [{"type": "Image"}, {"type": "Button"}]},
      {"name": "GameOverQuit", "rect": {"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
        "position": [150, -100], "size": [200, 80]}, "components": [{"type": "Image"}, {"type": "Button"}]}]}]}]})";

// With the new UI the parts are found once at start-up; a decline or a press stops the rematch
// button's taps, and the next mode change makes the bubble blank and the button tappable again.
TEST(OnlineMatchNewUI, TheRematchButtonAndSpeechBubbleFollowTheExchange) {
    const std::filesystem::path dir = game_state::TestDataFolder("qv-rematch-ui-");
    game_state::Reset();
    {
        std::ofstream(dir / "rematch_ui.json") << kNewUIGameOver;
    }
    headless::Options o;
    o.assetsDir = dir.string();
    o.scenes = {"rematch_ui.json"};
    o.dataDir = dir.string();
    auto runner = std::make_unique<headless::Runner>(o);
    game_state::RunScript(*runner, "screen 960 640 160\nstart\nframes 2\n");
    Menus* menu = Menus::Menu;
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->GameOverMenu && menu->GameOverSpeech && menu->GameOverRematch && menu->GameOverQuit);

    MatchState::IsSim = true;
    menu->RematchDeniedByOpponent();
    EXPECT_FALSE(menu->GameOverRematch->interactable);
    EXPECT_EQ(menu->GameOverSpeech->text, Loc::L("GO_GiveUp"));
    EXPECT_EQ(MatchState::RematchResponse, -1);
    menu->RematchReset();
    EXPECT_TRUE(menu->GameOverRematch->interactable);
    EXPECT_EQ(menu->GameOverSpeech->text, "...");

    MatchState::WaitingForRematch = false;
    menu->ButtonWasPressedBroadcast("GameOverRematch");  // the widget's click
    game_state::RunScript(*runner, "frames 2\n");
    EXPECT_TRUE(MatchState::WaitingForRematch);
    EXPECT_FALSE(menu->GameOverRematch->interactable);

    MatchState::WaitingForRematch = false;
    MatchState::RematchResponse = 0;
    runner.reset();
    Menus::ResetForTests();
    Saver::ResetForTests();
    std::filesystem::remove_all(dir);
}

}  // namespace
