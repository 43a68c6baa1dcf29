// Live matches on one device, in-process: the game scene with the live service's hooks bound to
// a recording fake, and the peer played by the test through the envelopes it would send. The
// way in (the live choices and their searches), the start data of both variants, the welcome
// list and its sorted start, hostile envelopes and welcomes, the send guard, a peer leaving,
// searches that fail, and a whole live exchange: kicks, points, fire, a rematch over the same
// link and the quit notice. Two devices against the real relay are tests/test_live_e2e*.cpp.
#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "game_state.h"

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "match/game.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/unicode.h"

namespace {

constexpr const char* kMe = "00000000000000aa";    // the local player's service id
constexpr const char* kPeer = "00000000000000bb";  // the peer's
constexpr const char* kSeparator = "~~_~~_~~";
const std::string kPeerPrefix = "0,,,0.5,,,10";

// What the bound service was asked, in order.
struct FakeLiveService {
    bool available = true;
    std::vector<std::string> envelopes;
    std::vector<bool> important;
    std::vector<std::string> calls;  // "find 1", "host 1", "join ABC234", "leave"
};

std::string Welcome(int mode, const std::string& name, int seed, const std::string& key, const std::string& gcid,
                    const std::string& prefix = kPeerPrefix) {
    return fmt::format("{},0,{},{},{},{},,,,{}", mode, name, seed, key, gcid, prefix);
}

class RealtimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-realtime-");
        game_state::Reset();
        engine::Device::SetId("realtime");
        Menus::GameCenterAvailable = [this] { return live.available; };
        Menus::GameCenterTransport = [this](const std::string& e, bool important) {
            live.envelopes.push_back(e);
            live.important.push_back(important);
        };
        Menus::GameCenterLeave = [this] { live.calls.push_back("leave"); };
        Menus::GameCenterFind = [this](int mode) { live.calls.push_back(fmt::format("find {}", mode)); };
        Menus::GameCenterHost = [this](int mode) { live.calls.push_back(fmt::format("host {}", mode)); };
        Menus::GameCenterJoin = [this](const std::string& code) { live.calls.push_back("join " + code); };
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
        Menus::PlayerName = "Kick Er";
        Saver::Set("ViewedMenuTutorial", true);
        Saver::Set("code", "QRS789");
        MatchState::IsTutorial = false;
        MatchState::TutorialAllow = "";
        MatchState::FoundOpponent = MatchState::IsRematch = MatchState::WaitingForRematch = false;
        MatchState::RematchResponse = 0;
        MatchState::OnlinePlayers.clear();
        MatchState::MyGCID = "";
        MatchState::RetainingRandomSeed = false;
        game->StartLoadGame(0);
        Run("seconds 2\n");
        ASSERT_TRUE(Active("Play"));
        engine::Log::TakeLines();
    }
    void TearDown() override {
        runner.reset();
        Menus::GameCenterAvailable = nullptr;
        Menus::GameCenterTransport = nullptr;
        Menus::GameCenterLeave = nullptr;
        Menus::GameCenterFind = Menus::GameCenterHost = nullptr;
        Menus::GameCenterJoin = nullptr;
        MatchState::OnlinePlayers.clear();
        MatchState::MyGCID = "";
        Menus::ResetForTests();
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    std::string Run(const std::string& script) { return game_state::RunScript(*runner, script); }
    bool Active(const std::string& name) {
        engine::Object* o = menu->GetTransform(name);
        return o && o->activeInHierarchy();
    }
    // The peer's envelope, as the binding hands it over.
    void Peer(const std::string& method, const std::string& data) {
        Deliver("GameCenterReceiveMessage", "Camera" + std::string(kSeparator) + method + kSeparator + data);
    }
    // One of the service's events, by name on the framework object.
    void Deliver(const std::string& event, const std::string& arg) {
        engine::SendMessageTo(menu->object(), event, arg, engine::Receiver::Required);
    }
    // The arguments of the envelopes sent to the peer for `method`.
    std::vector<std::string> Sent(const std::string& method) {
        std::vector<std::string> out;
        const std::string head = "Camera" + std::string(kSeparator) + method + kSeparator;
        for (const std::string& e : live.envelopes)
            if (e.rfind(head, 0) == 0) out.push_back(e.substr(head.size()));
        return out;
    }
    static int Warnings(const std::string& about) {
        int n = 0;
        for (auto& l : engine::Log::TakeLines())
            n += l.level == engine::LogLevel::Warning && l.text.find(about) != std::string::npos;
        return n;
    }
    static std::string Up(const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i)
            if (!(s[i] == '\n' && i + 1 < s.size() && s[i + 1] == ' ')) out += s[i];
        return engine::Unicode::ToUpper(out);
    }
    std::string PopupHead() { return Up(menu->PopupHeadText ? menu->PopupHeadText->text : ""); }
    std::string PopupBody() { return Up(menu->PopupText ? menu->PopupText->text : ""); }
    static std::string L(const std::string& key) { return Up(Loc::L(key)); }
    std::string Speech() {
        engine::Text* t = menu->GetText("GameOverSpeech");
        return t ? t->text : "<none>";
    }

    // A live search from the play screen, found by the service.
    void Found(bool secondVariant) {
        menu->NewMultiplayerSystem = secondVariant;
        Run("press PlayLive\nframes 1\n");
        ASSERT_TRUE(MatchState::IsSinglePlayer == false && Menus::LiveArranging);
        Deliver("GameCenterMatchmakerFoundMatch", kMe);
    }
    // ... and started by the peer's answer: a larger seed, so the match seed is 999 or -999.
    void StartLiveMatch(bool secondVariant) {
        Found(secondVariant);
        if (secondVariant) Peer("GameCenterPlayerConnected", Welcome(1, "Ri%20val", -999, "zzz", kPeer));
        else Peer("StartMatch", "1,0,Ri%20val,-999,,,," + kPeerPrefix);
        Run("seconds 6\n");
        ASSERT_EQ(MatchState::GameMode, 1);
        ASSERT_FALSE(MatchState::IsSim);
        ASSERT_TRUE(MatchState::FoundOpponent);
        live.envelopes.clear();
        live.calls.clear();
        engine::Log::TakeLines();
    }

    std::filesystem::path dir;
    std::unique_ptr<headless::Runner> runner;
    Menus* menu = nullptr;
    Game* game = nullptr;
    FakeLiveService live;
};

// The live choices are there only while the service is up; the play screen searches, the
// friends screen hosts under the own code or joins the typed one; the overlay's exit leaves.
TEST_F(RealtimeTest, TheLiveChoicesFollowTheServiceAndStartTheirSearches) {
    live.available = false;
    Run("frames 1\n");
    EXPECT_FALSE(Active("PlayLive"));
    EXPECT_FALSE(Menus::RealtimeMultiplayer());
    EXPECT_FALSE(Menus::GameCenterAuthenticated());
    live.available = true;
    Run("frames 1\n");
    EXPECT_TRUE(Active("PlayLive"));
    EXPECT_TRUE(Menus::GameCenterAuthenticated());

    Run("press PlayLive\nframes 2\n");
    EXPECT_EQ(live.calls, (std::vector<std::string>{"find 1"}));
    EXPECT_TRUE(Active("Loading"));
    EXPECT_EQ(menu->LoadingText->text, L("Finding match"));
    Run("press EXIT\nframes 2\n");
    EXPECT_EQ(live.calls, (std::vector<std::string>{"find 1", "leave"}));
    EXPECT_FALSE(Active("Loading"));
    EXPECT_FALSE(Active("Popup"));
    EXPECT_TRUE(MatchState::IsSinglePlayer);
    EXPECT_FALSE(Menus::LiveArranging);

    live.calls.clear();
    Run("press TickerFriend\nframes 2\n");
    ASSERT_TRUE(Active("LiveHost") && Active("LiveJoin"));
    Run("press LiveHost\nframes 2\n");
    EXPECT_EQ(live.calls, (std::vector<std::string>{"host 1"}));
    EXPECT_TRUE(MatchState::IsFriendMatch);
    EXPECT_EQ(menu->LoadingText->text, L("LiveWaiting"));
    EXPECT_EQ(menu->LoadingMatchText->text, L("YourCode") + ": QRS789");
    Run("press EXIT\nframes 2\n");

    struct Case { const char* typed; std::string call, status; };
    const Case cases[] = {{"AB2", "", Loc::L("LengthWarning_1") + " 6 " + Loc::L("LengthWarning_2")},
                          {"ABCD10", "", Loc::L("NoCode")},  // 1 and 0 are not in the codes' alphabet
                          {"abc234", "join ABC234", ""}};
    for (const Case& c : cases) {
        live.calls.clear();
        Run("press TickerFriend\nframes 2\npress FriendCodeBox\nframes 1\n"
            "key backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\n"
            "type " + std::string(c.typed) + "\nframes 1\nkey done\nframes 1\npress LiveJoin\nframes 2\n");
        EXPECT_EQ(live.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
            << c.typed;
        EXPECT_EQ(menu->FriendEnterBoxBody->text, c.status) << c.typed;
        EXPECT_EQ(Active("Loading"), !c.call.empty()) << c.typed;
        Run("press EXIT\nframes 2\n");
    }
}

// The start data each variant sends when the service finds a match, exactly; the second
// variant's welcome passes repeat every half second and keep the seed; a second report of the
// same match within 4 seconds changes nothing.
TEST_F(RealtimeTest, TheStartDataOfBothVariantsAndTheFourSecondHoldOfAFoundMatch) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "participant list" : "sync data");
        live.envelopes.clear();
        Found(second);
        const std::string method = second ? "GameCenterPlayerConnected" : "StartMatch";
        const std::string expected =
            second ? fmt::format("1,0,Kick%20Er,{},{},{},,,,{}", MatchState::RandomSeed, MatchState::MyKey, kMe,
                                 MatchState::MatchPrefix)
                   : fmt::format("1,0,Kick Er,{},,,,{}", MatchState::RandomSeed, MatchState::MatchPrefix);
        ASSERT_EQ(Sent(method), std::vector<std::string>{expected});
        EXPECT_TRUE(live.important.back());
        EXPECT_NE(MatchState::RandomSeed, 0);
        EXPECT_EQ(MatchState::MatchPrefix.substr(0, 4), "0,,,");
        EXPECT_TRUE(Menus::GameCenterFoundMatchRecently);
        if (second) {
            ASSERT_EQ(MatchState::OnlinePlayers.size(), 1u);
            EXPECT_TRUE(MatchState::OnlinePlayers[0].IsYou);
            EXPECT_EQ(MatchState::OnlinePlayers[0].Name, "Kick Er");
            EXPECT_EQ(MatchState::MyGCID, kMe);
        }
        const int seed = MatchState::RandomSeed;
        Run("seconds 1\n");
        Deliver("GameCenterMatchmakerFoundMatch", kMe);  // the same match again: ignored
        EXPECT_EQ(MatchState::RandomSeed, seed);
        EXPECT_EQ(Sent("StartMatch").size(), second ? 0u : 1u);
        EXPECT_EQ(Sent("GameCenterPlayerConnected").size(), second ? 3u : 0u) << "passes at 0, 0.5 and 1 second";
        EXPECT_EQ(MatchState::OnlinePlayers.size(), second ? 1u : 0u);
        EXPECT_EQ(MatchState::RetainingRandomSeed, second);
        Run("seconds 3.1\n");
        EXPECT_FALSE(Menus::GameCenterFoundMatchRecently);
        Run("press EXIT\nframes 2\n");
        EXPECT_FALSE(menu->IsRoutineRunning("GameCenterSendWelcome"));
    }
}

// Welcomes fill the list; a known key is a repeat (the peer's passes echo this side's own
// welcome); the full list is sorted by the size of the seed, then by key, and the last one's
// seed and mode are the match's, the same on both devices. Seeds -300 and 250 give 300.
TEST_F(RealtimeTest, WelcomesBuildTheSortedListBothDevicesAgreeOn) {
    struct Case {
        int mySeed;
        std::string myKey;
        int peerSeed;
        std::string peerKey;
        int peerMode;
        std::vector<int> order;  // seeds as sorted
        int yourIndex, seed, mode;
    };
    const Case cases[] = {
        {250, "kkk", -300, "ppp", 1, {250, -300}, 0, 300, 1},
        {-300, "ppp", 250, "kkk", 1, {250, -300}, 1, 300, 1},
        {300, "bbb", -300, "aaa", 7, {-300, 300}, 1, 300, 1},   // equal sizes: by key
        {-40, "aaa", 40, "bbb", 1200, {-40, 40}, 0, 40, 999},    // a peer's mode is held to 999
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} against {}", c.mySeed, c.peerSeed));
        game->StartLoadGame(0);
        Run("seconds 2\n");
        live.envelopes.clear();
        menu->DebugMultiplayer = true;
        MatchState::RandomSeed = c.mySeed;  // kept through the draw, as a seed agreed before
        MatchState::MyKey = c.myKey;
        MatchState::RetainingRandomSeed = true;
        Found(true);
        ASSERT_EQ(MatchState::OnlinePlayers.size(), 1u);
        Peer("GameCenterPlayerConnected", Sent("GameCenterPlayerConnected").front());  // the echo
        EXPECT_EQ(MatchState::OnlinePlayers.size(), 1u);
        engine::Log::TakeLines();
        const std::string peer = Welcome(c.peerMode, "Ri%20val", c.peerSeed, c.peerKey, kPeer);
        Peer("GameCenterPlayerConnected", peer);
        ASSERT_EQ(MatchState::OnlinePlayers.size(), 2u);
        std::vector<int> order;
        for (auto& p : MatchState::OnlinePlayers) order.push_back(p.Seed);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(MatchState::YourIndex, c.yourIndex);
        EXPECT_EQ(MatchState::RandomSeed, c.seed);
        EXPECT_EQ(MatchState::NextMode, c.mode);
        EXPECT_FALSE(Menus::LiveArranging);
        const auto lines = engine::Log::TakeLines();
        auto logged = [&](const std::string& text) {
            return std::any_of(lines.begin(), lines.end(), [&](auto& l) { return l.text == text; });
        };
        EXPECT_TRUE(logged("Received welcome message from player 1: " + peer));
        const auto& ps = MatchState::OnlinePlayers;
        EXPECT_TRUE(logged(fmt::format("Calling BeginGame. RandomSeed is {} and OnlinePlayers are: Player: 0; {} ~ "
                                       "Player: 1; {}",
                                       c.seed, ps[0].DebugData(), ps[1].DebugData())));
        const OnlinePlayer& rival = ps[c.yourIndex == 0 ? 1 : 0];
        EXPECT_EQ(rival.DebugData(), fmt::format("Name: Ri val; Mode: {}; DatabaseID: 0; Seed: {}; Prefix: 0,0.5,10; "
                                                 "Key: {};",
                                                 c.peerMode, c.peerSeed, c.peerKey));
        EXPECT_EQ(menu->OnlineKeyToIndex(c.peerKey), c.yourIndex == 0 ? 1 : 0);
        Run("seconds 6\n");
        EXPECT_EQ(MatchState::GameMode, c.mode);
        EXPECT_TRUE(MatchState::FoundOpponent);
        EXPECT_EQ(game->OppName, "Ri val");
        EXPECT_FALSE(Active("Loading"));
        menu->DebugMultiplayer = false;
    }
    // An unknown key: index 0 and one error.
    engine::Log::TakeLines();
    EXPECT_EQ(menu->OnlineKeyToIndex("qqq"), 0);
    const auto lines = engine::Log::TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    EXPECT_EQ(lines[0].text, "Couldn't find online player with key qqq");
}

// A peer's envelope that is not whole, names a method that is not the live match's, or comes
// at a moment it has no meaning, is dropped with one warning; so is a welcome that is not what
// this game sends. A name is unescaped and filtered before it is shown.
TEST_F(RealtimeTest, MalformedEnvelopesAndWelcomesFromAPeerAreDroppedWithOneWarning) {
    const std::string s = kSeparator;
    for (const std::string& bad : {std::string(), std::string("garbage"), "Camera" + s + "SetFire",
                                   "Camera" + s + "LoadGame" + s + "0", "Camera" + s + "ClaimPrizeHit" + s + "1",
                                   "Camera" + s + "SetFire" + s + "1",  // no live match
                                   "Camera" + s + "StartMatch" + s + "1,0,X,5,,,,0",  // no start arranged
                                   "Camera" + s + "RematchRequestedByOpponent" + s}) {
        Deliver("GameCenterReceiveMessage", bad);
        EXPECT_EQ(Warnings("GameCenterReceiveMessage"), 1) << bad;
        Run("frames 2\n");
        EXPECT_EQ(MatchState::GameMode, 0) << bad;
        EXPECT_FALSE(MatchState::FoundOpponent) << bad;
        EXPECT_FALSE(Active("Loading")) << bad;
        EXPECT_TRUE(live.envelopes.empty()) << bad;
    }

    Found(true);
    engine::Log::TakeLines();
    for (const std::string& bad :
         {std::string("1,0,A,5,abc,") + kPeer, std::string("1,0,A,5,abc,,,,0"), std::string("x,0,A,5,abc,g1,,,,0"),
          std::string("1,-1,A,5,abc,g1,,,,0"), std::string("1,0,A,0,abc,g1,,,,0"), std::string("1,0,A,1001,abc,g1,,,,0"),
          std::string("1,0,A,4.5,abc,g1,,,,0"), std::string("1,0,A, 5,abc,g1,,,,0"), std::string("1,0,A,5,ab,g1,,,,0"),
          std::string("1,0,A,5,a-b,g1,,,,0"), std::string("1,0,A,5,abc,g 1,,,,0"),
          "1,0,A,5,abc," + std::string(65, 'f') + ",,,,0", std::string("\x01\xff,,,,\x02")}) {
        Peer("GameCenterPlayerConnected", bad);
        EXPECT_EQ(Warnings("GameCenterPlayerConnected"), 1) << bad;
        EXPECT_EQ(MatchState::OnlinePlayers.size(), 1u) << bad;
    }
    // Taken, but only as a clean name: no line break, no separators, the listed word masked.
    Peer("GameCenterPlayerConnected", Welcome(1, "Big%0Ashit%2C%3AKick", -999, "zzz", kPeer));
    ASSERT_EQ(MatchState::OnlinePlayers.size(), 2u);
    const std::string name = MatchState::OnlinePlayers[0].IsYou ? MatchState::OnlinePlayers[1].Name
                                                                : MatchState::OnlinePlayers[0].Name;
    EXPECT_EQ(name.find_first_of("\n,:"), std::string::npos) << name;
    EXPECT_EQ(engine::Unicode::ToLower(name).find("shit"), std::string::npos) << name;
    EXPECT_EQ(engine::Unicode::Length(name), 11u) << name;
    Run("seconds 6\n");
    ASSERT_EQ(MatchState::GameMode, 1);

    // In the match a kick the game could not make is dropped by the opponent's kick reader.
    engine::Log::TakeLines();
    Peer("ReceiveKickOpp", "1e9,5");
    Run("frames 2\n");
    EXPECT_EQ(Warnings("KickOpp"), 1);
    Peer("GameCenterPlayerConnected", Welcome(1, "Late", 5, "lat", "g9"));  // the start is settled
    EXPECT_EQ(Warnings("GameCenterReceiveMessage"), 1);
    EXPECT_EQ(MatchState::OnlinePlayers.size(), 2u);
}

// Recorded and local matches call the same send as live ones: only a live peer gets anything.
TEST_F(RealtimeTest, NothingIsSentWhileTheOpponentIsARecordingOrNobody) {
    struct Case { bool sim, single; size_t sent; };
    for (const Case& c : {Case{true, true, 0}, Case{true, false, 0}, Case{false, true, 0}, Case{false, false, 1}}) {
        live.envelopes.clear();
        MatchState::IsSim = c.sim;
        MatchState::IsSinglePlayer = c.single;
        menu->GameCenterSend("Camera", "SetFire", "1", true);
        EXPECT_EQ(live.envelopes.size(), c.sent) << c.sim << c.single;
    }
    EXPECT_EQ(live.envelopes, std::vector<std::string>{"Camera~~_~~_~~SetFire~~_~~_~~1"});
    MatchState::IsSim = false;
    MatchState::IsSinglePlayer = true;
    // The invitation only prepares the list; the invite-request entry points do nothing.
    MatchState::OnlinePlayers.resize(3);
    menu->GameCenterInviteFriend(3);
    EXPECT_TRUE(MatchState::OnlinePlayers.empty());
    EXPECT_EQ(MatchState::NextMode, 3);
    EXPECT_EQ(Menus::GameCenterPlayersToMatch, 2);
    Deliver("GameCenterInviteRequestWasReceived", "x");
    Deliver("GameCenterInviteRequestWasSentOrReceived", "x");
    Run("frames 2\n");
    EXPECT_EQ(MatchState::GameMode, 0);
    EXPECT_TRUE(live.calls.empty());
}

// The service says a participant left: its own id and the menus change nothing; in a running
// match the first variant goes back with the opponent-left popup, the second marks the peer
// and, with nobody left, counts the loss; on the game-over screen it declines the rematch.
TEST_F(RealtimeTest, APeerLeavingEndsTheMatchAsEachVariantSays) {
    struct Case {
        const char* what;
        bool second, ended;
        const char* gcid;
        int mode, losses;
        std::string head, body;
    };
    const Case cases[] = {
        {"own id", true, false, kMe, 1, 0, "", ""},
        {"sync data, mid-match", false, false, kPeer, 0, 0, L("OpponentDisconnected"), L("SoreLoser")},
        {"participant list, mid-match", true, false, kPeer, 0, 1, L("Disconnected"), L("YouDisconnected")},
        {"participant list, game over", true, true, kPeer, 1, 0, "", ""},
    };
    Deliver("GameCenterPlayerDisconnected", kPeer);  // in the menus: nothing
    Run("seconds 1\n");
    EXPECT_FALSE(Active("Popup"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartLiveMatch(c.second);
        MatchState::GameEnded = c.ended;
        const int losses = Saver::GetInt("totalLosses");
        Deliver("GameCenterPlayerDisconnected", c.gcid);
        if (c.second && std::string(c.gcid) == kPeer) {
            const auto& ps = MatchState::OnlinePlayers;
            EXPECT_TRUE(std::any_of(ps.begin(), ps.end(), [](auto& p) { return !p.IsYou && p.Disconnected; }));
        }
        Run("seconds 2\n");
        EXPECT_EQ(MatchState::GameMode, c.mode);
        EXPECT_EQ(Saver::GetInt("totalLosses"), losses + c.losses);
        EXPECT_EQ(Active("Popup"), !c.head.empty());
        if (!c.head.empty()) {
            EXPECT_EQ(PopupHead(), c.head);
            EXPECT_EQ(PopupBody(), c.body);
            Run("press Popup1\nseconds 1\n");
        }
        if (c.ended) {
            EXPECT_EQ(MatchState::RematchResponse, -1);
            EXPECT_EQ(Speech(), Loc::L("GO_GiveUp"));
        }
        if (c.losses) EXPECT_GE(std::count(live.calls.begin(), live.calls.end(), "leave"), 1);
        MatchState::GameEnded = false;
        game->StartLoadGame(0);
        Run("seconds 2\n");
    }
}

// A search nobody answers within the scene's 60 seconds, whose peer leaves before the start,
// or that the service gives up on, ends over the menus with the failed-search popup.
TEST_F(RealtimeTest, ASearchThatIsNotAnsweredOrLosesItsPeerFailsBackToTheMenus) {
    EXPECT_EQ(menu->SecondsForGameCenterTimeout, 60);
    struct Case { const char* what; bool found; std::string event, arg; bool leaves; };
    const Case cases[] = {{"nobody answers", false, "", "", true},
                          {"the peer leaves", true, "GameCenterPlayerDisconnected", kPeer, true},
                          {"the service fails", false, "GameCenterMatchFailed", "nohost", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        live.calls.clear();
        if (c.found) Found(true);
        else Run("press PlayLive\nframes 1\n");
        if (c.event.empty()) {
            Run("seconds 59\n");
            EXPECT_TRUE(Active("Loading")) << "59 seconds are not yet the limit";
            Run("seconds 1.5\n");
        } else {
            Run("seconds 1\n");
            Deliver(c.event, c.arg);
        }
        Run("seconds 2\n");
        EXPECT_FALSE(Active("Loading"));
        EXPECT_TRUE(Active("Popup"));
        EXPECT_EQ(PopupHead(), L("MatchmakingFailed"));
        EXPECT_EQ(PopupBody(), L("TryLater"));
        EXPECT_EQ(MatchState::GameMode, 0);
        EXPECT_FALSE(Menus::LiveArranging);
        EXPECT_TRUE(MatchState::IsSinglePlayer);
        EXPECT_EQ(std::count(live.calls.begin(), live.calls.end(), "leave"), c.leaves ? 1 : 0);
        Run("press Popup1\nseconds 1\n");
        live.envelopes.clear();
        Deliver("GameCenterMatchmakerFoundMatch", kMe);  // too late: the match is left at once
        EXPECT_EQ(live.calls.back(), "leave");
        EXPECT_TRUE(live.envelopes.empty());
        Run("seconds 5\n");
    }
}

// A whole exchange with a live peer: the player's kicks go out, the peer's kicks, points and
// fire come in; on the game-over screen both ask for a rematch, which starts over the same
// link (nothing left); the peer's quit notice declines the next one and the player's quit
// leaves the link.
TEST_F(RealtimeTest, ALiveMatchMirrorsKicksAndARematchBothAcceptGoesOnOverTheSameLink) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "participant list" : "sync data");
        StartLiveMatch(second);
        EXPECT_EQ(MatchState::OpponentName, "Ri val");
        Run("seconds 1\nswipe 480 100 480 500 8\nframes 2\n");
        ASSERT_EQ(Sent("ReceiveKickOpp").size(), 1u);
        const std::string kick = Sent("ReceiveKickOpp")[0];
        EXPECT_EQ(std::count(kick.begin(), kick.end(), ','), 1) << kick;
        Peer("ReceiveKickOpp", "0,600");
        Run("frames 2\n");
        EXPECT_TRUE(game->OpponentBallKicked);
        Peer("OpponentScore", "2");
        Peer("SetFire", "1");
        EXPECT_EQ(game->OppScore, 2);
        EXPECT_TRUE(game->OppFire->activeSelf());

        // The peer's notice may come while this side's clock still runs (its overtime): the
        // game-over screen takes it then.
        const bool early = !second;
        if (early) {
            Peer("RematchRequestedByOpponent", "");
            EXPECT_EQ(Warnings("GameCenterReceiveMessage"), 0);
            EXPECT_EQ(MatchState::RematchResponse, 0);
        }
        MatchState::GameEnded = true;  // the game-over screen of this match, with its exchange
        game->StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
        if (early) EXPECT_EQ(Speech(), Loc::L("GO_PlayAgain"));
        EXPECT_EQ(MatchState::RematchResponse, early ? 1 : 0);
        menu->RematchWasPressed("GameOverRematch");
        EXPECT_EQ(Sent("RematchRequestedByOpponent"), std::vector<std::string>{""});
        live.envelopes.clear();
        if (early) Run("frames 1\n");
        else Peer("RematchRequestedByOpponent", "");  // the peer accepts: the new start goes out at once
        EXPECT_TRUE(MatchState::IsRematch);
        if (second) {
            ASSERT_EQ(Sent("GameCenterPlayerConnected").size(), 1u);
            EXPECT_EQ(MatchState::OnlinePlayers.size(), 1u) << "the new list holds this side alone";
            EXPECT_EQ(MatchState::MyGCID, kMe);
            Peer("GameCenterPlayerConnected", Welcome(1, "Ri%20val", 321, "yyy", kPeer));
        } else {
            ASSERT_EQ(Sent("StartMatch").size(), 1u);
            Peer("StartMatch", "1,0,Ri%20val,321,,,," + kPeerPrefix);
        }
        Run("seconds 6\n");
        EXPECT_EQ(MatchState::GameMode, 1);
        EXPECT_EQ(MatchState::LastMode, 1);
        EXPECT_FALSE(MatchState::GameEnded);
        EXPECT_TRUE(MatchState::IsRematch);
        EXPECT_EQ(game->OppScore, 0);
        EXPECT_EQ(MatchState::OpponentName, "Ri val");
        EXPECT_TRUE(live.calls.empty()) << "the rematch keeps the link";

        MatchState::GameEnded = true;
        game->StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
        Peer("RematchDeniedByOpponent", "");
        EXPECT_EQ(MatchState::RematchResponse, -1);
        EXPECT_EQ(Speech(), Loc::L("GO_GiveUp"));
        menu->ButtonWasPressedBroadcast("GameOverQuit");
        EXPECT_EQ(Sent("RematchDeniedByOpponent"), std::vector<std::string>{""});
        Run("seconds 2\n");
        EXPECT_EQ(MatchState::GameMode, 0);
        EXPECT_EQ(live.calls, std::vector<std::string>{"leave"});
        EXPECT_TRUE(MatchState::OnlinePlayers.empty());
    }
}

// Both players press rematch at about the same moment. The peer's notice and its start data
// may come just before this side's press, with it, or after the press but before the waiting
// answer has begun this side's own start (a press lands between frames; the peer's answer
// with the next frame's poll, before the routines run). In every order both variants start
// the rematch, with this side's own start data sent once.
TEST_F(RealtimeTest, BothPressingRematchAtOnceStartsTheRematchInEveryOrder) {
    // n: the peer's notice, s: its start data, p: this side's press, f: a frame.
    for (bool second : {false, true}) {
        for (const std::string steps : {"nsp", "nps", "nfps", "pns"}) {
            SCOPED_TRACE(fmt::format("{}, {}", second ? "participant list" : "sync data", steps));
            StartLiveMatch(second);
            MatchState::GameEnded = true;
            game->StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
            for (char step : steps) {
                if (step == 'n') Peer("RematchRequestedByOpponent", "");
                if (step == 'p') menu->RematchWasPressed("GameOverRematch");
                if (step == 'f') Run("frames 1\n");
                if (step == 's' && second) Peer("GameCenterPlayerConnected", Welcome(1, "Ri%20val", 321, "yyy", kPeer));
                if (step == 's' && !second) Peer("StartMatch", "1,0,Ri%20val,321,,,," + kPeerPrefix);
            }
            Run("seconds 6\n");
            EXPECT_EQ(Warnings("GameCenterReceiveMessage"), 0);
            EXPECT_EQ(MatchState::GameMode, 1);
            EXPECT_FALSE(MatchState::GameEnded);
            EXPECT_TRUE(MatchState::IsRematch);
            EXPECT_FALSE(Menus::LiveArranging);
            EXPECT_EQ(Sent(second ? "GameCenterPlayerConnected" : "StartMatch").size(), 1u);
            EXPECT_GE(std::abs(MatchState::RandomSeed), 321) << "the larger seed";
            if (second) {
                ASSERT_EQ(MatchState::OnlinePlayers.size(), 2u);
                EXPECT_EQ(MatchState::OnlinePlayers[MatchState::YourIndex == 0 ? 1 : 0].Key, "yyy");
            }
            game->StartLoadGame(0);
            Run("seconds 2\n");
        }
    }
}

// Start data is kept only while the peer's rematch request waits for this side: before the
// request, after its quit notice, or in the other variant's form it is dropped with one
// warning; at most four distinct ones are kept; what this side never starts (it quit) is
// forgotten and starts nothing later.
TEST_F(RealtimeTest, OnlyAnAgreedRematchKeepsThePeersStartData) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "participant list" : "sync data");
        auto start = [&](int seed, bool own) {
            if (own == second) Peer("GameCenterPlayerConnected", Welcome(1, "Ri%20val", seed, "yyy", kPeer));
            else Peer("StartMatch", fmt::format("1,0,Ri%20val,{},,,,{}", seed, kPeerPrefix));
        };
        StartLiveMatch(second);
        MatchState::GameEnded = true;
        game->StartRoutine("RematchProcessBegan", menu->RematchProcessBegan());
        start(321, true);  // nobody asked
        EXPECT_EQ(Warnings("came when it has no meaning"), 1);
        Peer("RematchRequestedByOpponent", "");
        Peer("RematchDeniedByOpponent", "");
        start(321, true);  // asked, then gone
        EXPECT_EQ(Warnings("came when it has no meaning"), 1);
        Peer("RematchRequestedByOpponent", "");
        start(321, false);
        EXPECT_EQ(Warnings("came when it has no meaning"), 1);
        for (int seed : {321, 321, 322, 323, 324, 325}) start(seed, true);  // a repeat, then one too many
        EXPECT_EQ(Warnings("GameCenterReceiveMessage"), 1);
        menu->ButtonWasPressedBroadcast("GameOverQuit");
        Run("seconds 2\n");
        ASSERT_EQ(MatchState::GameMode, 0);
        Found(second);
        Run("seconds 2\n");
        EXPECT_EQ(MatchState::GameMode, 0) << "nothing kept from the last game-over screen";
        EXPECT_TRUE(Menus::LiveArranging);
        Run("press EXIT\nseconds 3\n");  // past the found match's hold
    }
}

}  // namespace
