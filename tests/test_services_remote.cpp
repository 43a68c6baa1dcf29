// The unlock check against a scripted server: every answer code and failure path, the secret
// kept out of the save store and the log, the server-time clock and its refresh after long
// pauses, and the server tunes read from the answer.
#include "framework_fixture.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "launch/app.h"
#include "platform/credentials.h"
#include "platform/datetime.h"
#include "platform/http.h"
#include "platform/text.h"
#include "services/remotes.h"
#include "services/server_url.h"

using namespace engine;

namespace {

const std::string kRoot = "https://games.test";
const std::string kCheck = kRoot + "/System/FootballQuorvane/checkUnlocks.php?tag=dev_1&DeviceID=dev_1";
const std::string kResync = kRoot + "/System/FootballQuorvane/firstScript.php?dev_1";

// What the unlock check tells the framework object.
class RemoteSpy : public Script {
public:
    const char* TypeName() const override { return "RemoteSpy"; }
    const MessageTable& Messages() const override {
        static const auto table = MessagesOf<RemoteSpy>()
                                      .On("CheckUnlocksCompleted", &RemoteSpy::Completed)
                                      .On("PopularityRetrieved", &RemoteSpy::Popularity)
                                      .On("RemoteGameData", &RemoteSpy::GameData)
                                      .On("RemoteServerSyncFailed", &RemoteSpy::SyncFailed)
                                      .Build();
        return table;
    }
    void Completed(bool ok) { events.push_back(ok ? "completed" : "failed"); }
    void Popularity() { events.push_back("popularity"); }
    void GameData(const std::string& d) { events.push_back("data " + d); }
    void SyncFailed() { events.push_back("sync failed"); }
    std::string Take() {
        std::string all;
        for (auto& e : events) all += (all.empty() ? "" : ", ") + e;
        events.clear();
        return all;
    }
    std::vector<std::string> events;
};

class RemoteTest : public FrameworkTest {
protected:
    FakeHttpTransport* fake = nullptr;
    RemoteSpy* remoteSpy = nullptr;

    void TearDown() override {
        Menus::TuneDeclarations = nullptr;
        SetServerRoot("");
        WallClock::ClearOverride();
        FrameworkTest::TearDown();
    }
    // The old-UI scene on a device "dev_1", the scripted server answering the first check
    // with `firstAnswer` (none: it never answers).
    void StartGame(const std::optional<std::string>& firstAnswer) {
        headless::Options o;
        o.assetsDir = QV_TEST_DATA;
        o.scenes = {"scenes/old_ui.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        SetServerRoot(kRoot);
        fake = &FakeHttpTransport::Install();
        if (firstAnswer) fake->Answer(kCheck, FakeHttpAnswer(*firstAnswer));
        else fake->Answer(kCheck, FakeHttpAnswer("", 200, 1 << 30));
        Run("screen 960 640 160\ndevice-id dev_1\ndate 12/24/2026 6:00:00 PM\nstart 0\nframes 2\n");
        ASSERT_NE(Menus::Menu, nullptr);
        remoteSpy = Obj("Camera")->Add<RemoteSpy>();
    }
    Remotes& R() { return *Remotes::Instance(); }
    int Checks() const {
        int n = 0;
        for (auto& r : fake->Requests()) n += r.url == kCheck;
        return n;
    }
};

TEST_F(RemoteTest, TheGameSceneMakesRemoteAndItsCheckSurvivesASceneLoad) {
    StartGame("3:ABC123:first:1798135200");
    ASSERT_NE(Remotes::Instance(), nullptr);
    EXPECT_EQ(Engine::Find("Remote"), R().object());
    EXPECT_TRUE(Remotes::FinishedCheckUnlocksProcess);
    EXPECT_TRUE(Remotes::ServerTimeSynced);
    EXPECT_EQ(Saver::Get("code"), "ABC123");
    EXPECT_EQ(Checks(), 1);
    EXPECT_TRUE(R().object()->persistent);
}

// Each answer on its own: what it saves, which gifts it leaves in the slots, whether a new
// check follows, and how the check completes.
TEST_F(RemoteTest, EveryAnswerCodeAndFailure) {
    StartGame("1:START1:");
    struct Case {
        const char* answer;
        const char* events;  // messages to the framework object ("" for none)
        const char* code;    // saved friend code ("" for none)
        int slot0, slot1;
        bool synced;
        int offset;          // TuneOffset afterwards (-1: not set by this answer)
        bool newCheck;
    };
    const Case cases[] = {
        {"1:ABC123:sec", "completed", "ABC123", 0, 0, false, 3, false},
        {"-1:ABC123:sec:tune", "completed", "ABC123", 0, 0, false, 3, false},
        {"2:ABC123::20", "popularity, completed", "ABC123", 0, 0, false, 4, false},
        {"3:ABC123:s:3600", "completed", "ABC123", 0, 0, true, 4, false},
        {"3:ABC123:s", "completed", "ABC123", 0, 0, false, 3, false},
        {"3:ABC123:s:soon", "completed", "ABC123", 0, 0, false, 4, false},  // a time that does not read is ignored
        {"69:ABC123:s:3600", "completed", "ABC123", 0, 0, true, 4, false},
        {"10:ABC123:s:3600:0,5:stuff", "data stuff, completed", "ABC123", 5, 0, true, 6, false},
        {"10:ABC123:s:3600:1,0,30", "failed, sync failed", "ABC123", 0, 30, false, -1, false},
        {"10:ABC123:s:3600:9,-4,x,,7:", "data , completed", "ABC123", 0, 0, true, 6, false},
        {"10:ABC123:s:3600", "failed, sync failed", "ABC123", 0, 0, false, -1, false},
        {"10:ABC123:s:3600:0,1,2,3,4,5,6,7,8,9,10,11,12:", "data , completed", "ABC123", 1, 2, true, 6, false},
        {"2:ABC123::lots", "failed, sync failed", "ABC123", 0, 0, false, -1, false},
        {"2:ABC123::-3", "failed, sync failed", "ABC123", 0, 0, false, -1, false},
        {"6:250", "", "", 250, 0, false, -1, true},
        {"7:40", "", "", 0, 40, false, -1, true},
        {"9:5,6", "", "", 5, 6, false, -1, true},
        {"9:x,6", "", "", 0, 6, false, -1, true},
        {"6:-5", "", "", 0, 0, false, -1, true},
        {"6:1.5", "", "", 0, 0, false, -1, true},
        // Answers the check does not know complete as unsuccessful, so nothing waits for ever.
        {"3:ABCDE:s:3600", "failed, sync failed", "", 0, 0, false, -1, false},
        {"3:ABCDEFG:s:3600", "failed, sync failed", "", 0, 0, false, -1, false},
        {"42:ABC123:s", "failed, sync failed", "", 0, 0, false, -1, false},
        {"11:x", "failed, sync failed", "", 0, 0, false, -1, false},
        {"three:ABC123:s:3600", "failed, sync failed", "", 0, 0, false, -1, false},
        {"99999999999:ABC123:s", "failed, sync failed", "", 0, 0, false, -1, false},
        {" 3:ABC123:s:3600", "failed, sync failed", "", 0, 0, false, -1, false},
        {"3", "failed, sync failed", "", 0, 0, false, -1, false},
        {"", "failed, sync failed", "", 0, 0, false, -1, false},
        {"<html>oops</html>", "failed, sync failed", "", 0, 0, false, -1, false},
    };
    fake->Answer(kCheck, FakeHttpAnswer("", 200, 1 << 30));  // the follow-up checks never answer
    for (const Case& c : cases) {
        Saver::Set("code", "");
        Saver::Set("PDelivery0", 0);
        Saver::Set("PDelivery1", 0);
        Remotes::ServerTimeSynced = false;
        Remotes::TuneOffset = -1;
        Remotes::FinishedCheckUnlocksProcess = false;
        fake->ClearRequests();
        remoteSpy->Take();

        R().HandleUnlocks(text::Split(c.answer, ':'));
        EXPECT_EQ(remoteSpy->Take(), c.events) << c.answer;
        EXPECT_EQ(Saver::Get("code"), c.code) << c.answer;
        EXPECT_EQ(Saver::GetInt("PDelivery0"), c.slot0) << c.answer;
        EXPECT_EQ(Saver::GetInt("PDelivery1"), c.slot1) << c.answer;
        EXPECT_EQ(Remotes::ServerTimeSynced, c.synced) << c.answer;
        EXPECT_EQ(Remotes::TuneOffset, c.offset) << c.answer;
        EXPECT_EQ(Checks(), c.newCheck ? 1 : 0) << c.answer;
        // A delivery leaves the completion to the check it starts; everything else completes.
        EXPECT_EQ(Remotes::FinishedCheckUnlocksProcess, !c.newCheck) << c.answer;
        R().StopRoutine("CheckUnlocks");
    }
}

// A gift list far past the ten slots costs one warning, not one per element.
TEST_F(RemoteTest, AHugeGiftListFillsTheTenSlotsWithOneWarning) {
    StartGame("1:START1:");
    std::string list = "0";
    for (int i = 0; i < 100000; ++i) list += ",1";
    Log::TakeLines();
    R().HandleUnlocks(text::Split("10:ABC123::3600:" + list + ":", ':'));
    for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(Saver::GetInt("PDelivery" + std::to_string(slot)), 1);
    EXPECT_EQ(Saver::Get("PDelivery10"), "");
    EXPECT_EQ(Log::TakeLines().size(), 3u);  // the warning, the server time, the completion
}

TEST_F(RemoteTest, PopularityFriendCountAndBan) {
    StartGame("1:START1:");
    struct Case { const char* answer; int popularity, friends; const char* banned; };
    for (const Case& c : {Case{"2:ABC123::20", 100, 20, ""}, Case{"2:ABC123::1", 8, 1, ""},
                          Case{"-2:ABC123::13", 100, 13, ""}, Case{"2:ABC123::0", 0, 0, ""},
                          Case{"69:ABC123::3600", -1, -1, "true"}, Case{"70:ABC123::3600", -1, -1, "false"},
                          Case{"-69:ABC123::3600", -1, -1, ""}, Case{"-70:ABC123::3600", -1, -1, ""}}) {
        Saver::Set("Popularity", -1);
        Saver::Set("NumberOfFriendsWhoEnteredYourCode", -1);
        Saver::Set("Banned", "");
        R().HandleUnlocks(text::Split(c.answer, ':'));
        EXPECT_EQ(Saver::GetInt("Popularity"), c.popularity) << c.answer;
        EXPECT_EQ(Saver::GetInt("NumberOfFriendsWhoEnteredYourCode"), c.friends) << c.answer;
        const std::string banned = Saver::Get("Banned").empty() ? "" : Saver::GetBoolean("Banned") ? "true" : "false";
        EXPECT_EQ(banned, c.banned) << c.answer;
    }
    // For the one sibling app, code 2 carries a server time instead of a friend count.
    const std::string bundle = App::BundleID;
    App::BundleID = Remotes::kSiblingPackage;
    Remotes::ServerTimeSynced = false;
    Saver::Set("Popularity", 40);
    R().HandleUnlocks(text::Split("2:ABC123::3600", ':'));
    EXPECT_TRUE(Remotes::ServerTimeSynced);
    EXPECT_EQ(Remotes::LastServerTime, DateTime::Make(1970, 1, 1, 1, 0, 0));
    EXPECT_EQ(Saver::GetInt("Popularity"), 40);
    App::BundleID = bundle;
}

// The secret reaches the credential storage and nothing else: not the save file, not the
// log; an answer without one keeps the stored secret.
TEST_F(RemoteTest, TheSecretGoesToTheCredentialStorageOnly) {
    StartGame("3:ABC123:TOPSECRET77:1798135200");
    EXPECT_EQ(Credentials::Load("Secret").value_or(""), "TOPSECRET77");
    R().HandleUnlocks(text::Split("3:ABC123::1798135300", ':'));
    EXPECT_EQ(Credentials::Load("Secret").value_or(""), "TOPSECRET77");
    Saver::Save();
    Saver::Save(true);
    EXPECT_FALSE(Log::Contains("TOPSECRET77"));
    for (const auto& f : std::filesystem::recursive_directory_iterator(dir)) {
        std::ifstream in(f.path(), std::ios::binary);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all.find("TOPSECRET77"), std::string::npos) << f.path();
    }

    // CrewAdvance's renewal replaces it; a refusal leaves it.
    fake->Answer(kRoot + "/System/FootballQuorvane/CrewAdvance.php", FakeHttpAnswer("1:RENEWED9"));
    M().StartRoutine(M().CrewAdvance({{"DeviceID", "dev_1"}}));
    Run("frames 2\n");
    EXPECT_EQ(Credentials::Load("Secret").value_or(""), "RENEWED9");
    fake->Answer(kRoot + "/System/FootballQuorvane/CrewAdvance.php", FakeHttpAnswer("-1"));
    M().StartRoutine(M().CrewAdvance({{"DeviceID", "dev_1"}}));
    Run("frames 2\n");
    EXPECT_EQ(Credentials::Load("Secret").value_or(""), "RENEWED9");
}

// Time-outs and transport errors complete the check unsuccessfully; gifts saved before are
// still paid out by the completion's "ProcessRemotePrizes".
TEST_F(RemoteTest, ASlowOrBrokenServerCompletesTheCheckUnsuccessfully) {
    StartGame(std::nullopt);
    EXPECT_FALSE(Remotes::FinishedCheckUnlocksProcess);
    Run("seconds 15.9\n");
    EXPECT_FALSE(Remotes::FinishedCheckUnlocksProcess);
    Run("seconds 0.2\n");
    EXPECT_TRUE(Remotes::FinishedCheckUnlocksProcess);
    EXPECT_EQ(remoteSpy->Take(), "failed, sync failed");
    EXPECT_EQ(Saver::Get("code"), "");

    for (const FakeHttpAnswer& a : {FakeHttpAnswer::Failure("Connection refused"), FakeHttpAnswer("3:ABC123:s:3600", 503)}) {
        fake->Answer(kCheck, a);
        R().StartRoutine("CheckUnlocks", R().CheckUnlocks());
        Run("frames 2\n");
        EXPECT_EQ(remoteSpy->Take(), "failed, sync failed");
        EXPECT_EQ(Saver::Get("code"), "");
    }
}

// A server that answers nothing but deliveries is asked a bounded number of times.
TEST_F(RemoteTest, EndlessDeliveriesEndTheCheck) {
    StartGame("6:1");
    Run("frames 60\n");
    EXPECT_EQ(Checks(), Remotes::kDeliveryChainLimit + 1);
    EXPECT_EQ(Saver::GetInt("PDelivery0"), Remotes::kDeliveryChainLimit + 1);
    EXPECT_TRUE(Remotes::FinishedCheckUnlocksProcess);
    EXPECT_TRUE(Log::Contains("too many deliveries"));
}

// The server time runs on with the running time; the time spent paused comes in at resume,
// and after a minute of pauses in all the resume refreshes the time and the unlock data.
TEST_F(RemoteTest, ServerTimeRunsOnAndLongPausesRefreshIt) {
    StartGame("3:ABC123:s:3600");
    Run("seconds 2\n");
    const double sinceAnswer = R().ServerTime() - DateTime::Make(1970, 1, 1, 1, 0, 0);
    EXPECT_NEAR(sinceAnswer, 2.0, 0.51);  // the running time is kept in whole seconds

    fake->Answer(kResync, FakeHttpAnswer("1:7200"));
    fake->Answer(kCheck, FakeHttpAnswer("1:ABC123:"));
    fake->ClearRequests();
    Run("pause\nadvance-clock 30\nresume\nframes 2\n");
    EXPECT_EQ(R().SupplementalServerSeconds, 30);
    EXPECT_NEAR(R().ServerTime() - DateTime::Make(1970, 1, 1, 1, 0, 0), 32.0, 0.6);
    EXPECT_TRUE(fake->Requests().empty());
    Run("pause\nadvance-clock 40.7\nresume\nframes 2\n");
    ASSERT_EQ(fake->Requests().size(), 2u);
    EXPECT_EQ(fake->Requests()[0].url, kResync);
    EXPECT_EQ(fake->Requests()[1].url, kCheck);
    EXPECT_EQ(R().SupplementalServerSeconds, 0);
    EXPECT_NEAR(R().ServerTime() - DateTime::Make(1970, 1, 1, 2, 0, 0), 0.0, 0.6);

    // A failed resync clears the sync; later resumes ask nothing until a new time arrives.
    fake->Answer(kResync, FakeHttpAnswer("0"));
    fake->ClearRequests();
    Run("pause\nadvance-clock 61\nresume\nframes 2\n");
    EXPECT_FALSE(Remotes::ServerTimeSynced);
    fake->ClearRequests();
    Run("pause\nadvance-clock 100\nresume\nframes 2\n");
    EXPECT_TRUE(fake->Requests().empty());
    const double local = R().ServerTime() - WallClock::Now();
    EXPECT_NEAR(local, 0.0, 0.01) << "the device clock while not synced";
}

TEST_F(RemoteTest, ADevelopmentBuildRefreshesAfterTenSeconds) {
    Device::SetDevelopmentBuild(true);
    StartGame("3:ABC123:s:3600");
    fake->ClearRequests();
    Run("pause\nadvance-clock 10\nresume\nframes 1\n");
    EXPECT_EQ(fake->Requests().size(), 2u);
    Device::SetDevelopmentBuild(false);
}

// ---- server tunes ----

TEST_F(RemoteTest, WithoutTunesNothingWaitsAndUnknownNamesReadAsNothing) {
    StartGame("3:ABC123:s:3600:7");
    EXPECT_FALSE(M().IsRoutineRunning("InitializeTunes"));
    EXPECT_TRUE(Saver::GetBoolean("RefreshedTunes"));
    EXPECT_EQ(Menus::Tune("A"), 0);
    EXPECT_TRUE(Log::Contains("Tune key A not present in Tunes dictionary"));
    EXPECT_EQ(Menus::TuneString("B"), "");
    EXPECT_TRUE(Log::Contains("Tune key B not present in TunesStrings dictionary"));
}

void DeclareAB() {
    Menus::TuneAdd("A", 5.0f);
    Menus::TuneAdd("B", "x");
}

// The first start saves the defaults and takes the server's values; the next start uses
// them from its first moment, before any answer.
TEST_F(RemoteTest, TunesTakeTheServerValuesAndKeepThemForTheNextStart) {
    Menus::TuneDeclarations = DeclareAB;
    StartGame(std::nullopt);
    EXPECT_EQ(Menus::Tune("A"), 5.0f);
    EXPECT_EQ(Menus::TuneString("B"), "x");
    EXPECT_TRUE(M().IsRoutineRunning("InitializeTunes"));
    R().HandleUnlocks(text::Split("1:ABC123:s:7:y", ':'));
    Run("frames 1\n");
    EXPECT_EQ(Menus::Tune("A"), 7.0f);
    EXPECT_EQ(Menus::TuneString("B"), "y");
    EXPECT_FALSE(M().IsRoutineRunning("InitializeTunes"));

    runner.reset();
    Menus::ResetForTests();
    Remotes::ResetForTests();
    Saver::ResetForTests();
    StartGame(std::nullopt);
    EXPECT_EQ(Menus::Tune("A"), 7.0f);
    EXPECT_EQ(Menus::TuneString("B"), "y");
}

TEST_F(RemoteTest, ServerTuneValuesTooManyTooFewOrUnreadable) {
    StartGame("1:START1:");
    struct Case { const char* answer; float a; const char* b; std::vector<const char*> logged; };
    const Case cases[] = {
        {"1:ABC123:s:7:y", 7, "y", {}},
        {"1:ABC123:s:7:y:z", 7, "y",
         {"More server tunes than expected. Value: z", "Game.InitializeTune() defined 2 tunes, but we received 3 from server"}},
        {"1:ABC123:s:7", 5, "x", {"Game.InitializeTune() defined 2 tunes, but we received 1 from server"}},
        {"1:ABC123:s:abc:y", 5, "y",
         {"Tuning variable named A is a number according to Game.InitializeTune(), but the server variable couldn't be parsed"}},
        {"1:ABC123:s:1e999:y", 5, "y", {"Tuning variable named A is a number"}},
        {"1:ABC123:s", 5, "x", {"Game.InitializeTune() defined tune variables, but we didn't receive any back from server"}},
    };
    for (const Case& c : cases) {
        Menus::Tunes.clear();
        Menus::TunesStrings.clear();
        Menus::TunesList.clear();
        Menus::TuningVariableIsString.clear();
        Menus::RefreshedTunes = false;
        DeclareAB();
        Log::Clear();
        const auto fields = text::Split(c.answer, ':');
        Menus::ParseServerTunes(fields, 3);
        EXPECT_EQ(Menus::Tune("A"), c.a) << c.answer;
        EXPECT_EQ(Menus::TuneString("B"), c.b) << c.answer;
        EXPECT_EQ(Saver::GetFloat("A"), c.a) << c.answer;
        for (const char* line : c.logged) EXPECT_TRUE(Log::Contains(line)) << c.answer << ": " << line;
        if (c.logged.empty()) EXPECT_FALSE(Log::Contains("tune")) << c.answer;
    }
}

}  // namespace

// The front ends' --server wins over QV_SERVER_ROOT, which wins over the build's default
// (the desktop game's local server), which wins over production.
TEST(ServerRootTest, OptionThenEnvironmentThenBuildDefaultThenProduction) {
    const char* saved = std::getenv("QV_SERVER_ROOT");
    const std::string keep = saved ? saved : "";
    struct Case { const char* option; const char* env; const char* buildDefault; const char* root; };
    for (const Case& c : {Case{"http://a:1/", "http://b:2", kLocalServerRoot, "http://a:1"},
                          Case{"", "http://b:2//", kLocalServerRoot, "http://b:2"},
                          Case{"", "", kLocalServerRoot, "http://127.0.0.1:8080"},
                          Case{"", "", "", "https://games.quorvane.com"}}) {
        SetServerRoot(c.option);
        if (*c.env) ::setenv("QV_SERVER_ROOT", c.env, 1);
        else ::unsetenv("QV_SERVER_ROOT");
        SetDefaultServerRoot(c.buildDefault);
        EXPECT_EQ(ServerRoot(), c.root);
    }
    EXPECT_EQ(ServerScriptURL("Boards.php?cat=1"), "https://games.quorvane.com/System/Boards.php?cat=1");
    SetServerRoot("");
    SetDefaultServerRoot("");
    if (saved) ::setenv("QV_SERVER_ROOT", keep.c_str(), 1);
}
