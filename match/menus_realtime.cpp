// Live matches against a peer over the bound real-time service. The service finds the peer
// (a search by mode, or a friend hosting with the own friend code), then both devices run the
// match and agree through short messages: an envelope "object~~_~~_~~method~~_~~_~~argument"
// naming a method to call on the other side. Two ways to start: the sync data of the first
// variant (a matchmaking answer without kicks, read by StartMatch), or the participant list of
// the second (`NewMultiplayerSystem`), filled by repeated welcome passes and sorted the same
// way on every device.
//
// Everything a peer sends is hostile until read: only the live match's own methods may be
// called, each only when it makes sense (kicks in a match, start data while a start is being
// arranged, rematch notices on the game-over screen), and a welcome that is not what this game
// sends is dropped whole with one warning. When both players press rematch at about the same
// moment, the peer's start data can come before this side's own start has begun (its request
// still waiting for this side's press, or the press not yet taken up): it is kept, and read
// once this side's start has gone out.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "platform/log.h"
#include "platform/text.h"
#include "platform/time.h"
#include "platform/unicode.h"
#include "services/protocol.h"

using namespace engine;

namespace {
constexpr const char* kEnvelopeSeparator = "~~_~~_~~";
constexpr const char* kRecordSeparator = ",,,,";  // head, prefix
constexpr const char* kPrefixSeparator = ",,,";
constexpr float kWelcomeInterval = 0.5f;
constexpr float kFoundMatchHold = 4;
constexpr size_t kMaxGcidLength = 64;
constexpr size_t kKeyLength = 3;
constexpr int kLiveMode = 1;  // the mode this build asks for
constexpr size_t kMaxHeldStart = 4;  // distinct start messages kept for a rematch not yet begun

// What a log line shows of a text from outside: one clean line of at most 64 bytes.
std::string Shown(std::string_view s) { return text::StripControl(s.substr(0, 64)); }

std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsKey(std::string_view key) { return key.size() == kKeyLength && std::all_of(key.begin(), key.end(), IsAsciiAlnum); }

bool IsServiceId(std::string_view id) {
    return !id.empty() && id.size() <= kMaxGcidLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; });
}

// One participant's welcome: mode, database id 0, escaped name, seed, key, service id, prefix.
std::string WelcomeOf(const OnlinePlayer& p) {
    return fmt::format("{},0,{},{},{},{}{}{}", p.Mode, Menus::NEscapeURL(p.Name), p.Seed, p.Key, p.GCID,
                       kRecordSeparator, Joined(p.Prefix, kPrefixSeparator));
}

// The methods a peer may call on this side, by the moment each belongs to.
enum class PeerCall { MatchEvent, SyncData, Welcome, RematchNotice, QuitNotice };
std::optional<PeerCall> PeerCallOf(std::string_view method) {
    if (method == "ReceiveKickOpp" || method == "OpponentScore" || method == "SetFire") return PeerCall::MatchEvent;
    if (method == "StartMatch") return PeerCall::SyncData;
    if (method == "GameCenterPlayerConnected") return PeerCall::Welcome;
    if (method == "RematchRequestedByOpponent") return PeerCall::RematchNotice;
    if (method == "RematchDeniedByOpponent") return PeerCall::QuitNotice;
    return std::nullopt;
}

// A live start begins: a peer takes part from now on, so the sends go out; the overlay with
// its exit, the time-out countdown and the exit watch.
void LiveBegin(Menus& m, const std::string& text, const std::string& matchText) {
    MatchState::IsSim = false;
    MatchState::IsSinglePlayer = false;
    Menus::LiveArranging = true;
    Menus::LiveLinkLost = false;
    Menus::LiveHeldStart.clear();
    if (Menus::SelectedButton == "EXIT") Menus::SelectedButton = "";  // an exit pressed before this search
    if (matchText.empty()) m.LoadingExit(text);
    else m.LoadingExit(text, matchText);
    m.StartGameCenterTimeoutCountdown();
    m.StopRoutine("LiveSearch");
    m.StartRoutine("LiveSearch", m.LiveSearch());
}
}  // namespace

// ---- the envelope ----

// A peer's envelope: the object name is not read; the argument goes by name to the method on
// this object, when it is one of the live match's methods and its moment has come.
void Menus::GameCenterReceiveMessage(const std::string& TheString) {
    const std::vector<std::string> parts = text::Split(TheString, kEnvelopeSeparator);
    if (parts.size() < 3) {
        Log::Warning(fmt::format("GameCenterReceiveMessage: '{}' has {} parts, 3 expected; dropped", Shown(TheString),
                                 parts.size()));
        return;
    }
    const std::string& method = parts[1];
    const std::string& data = parts[2];
    if (DebugMultiplayer) Log::Info(fmt::format("GameCenterReceiveMessage: {} '{}'", Shown(method), Shown(data)));
    const std::optional<PeerCall> call = PeerCallOf(method);
    if (!call) {
        Log::Warning(fmt::format("GameCenterReceiveMessage: '{}' is not a live match message; dropped", Shown(method)));
        return;
    }
    const bool liveMatch = GameMode != 0 && !IsSim && !IsSinglePlayer;
    bool due = false;
    switch (*call) {
        case PeerCall::MatchEvent: due = liveMatch; break;
        case PeerCall::SyncData: due = LiveArranging && !NewMultiplayerSystem; break;
        case PeerCall::Welcome: due = LiveArranging && NewMultiplayerSystem; break;
        case PeerCall::RematchNotice:
        case PeerCall::QuitNotice: due = liveMatch; break;
    }
    // The variant's start data while the peer's rematch request waits for this side to begin.
    const bool startData = *call == (NewMultiplayerSystem ? PeerCall::Welcome : PeerCall::SyncData);
    const bool rematchAgreed = liveMatch && GameEnded && RematchResponse == 1 && !LiveArranging &&
                               IsRoutineRunning("RematchRequestedByOpponent");
    if (!due && startData && rematchAgreed) {
        if (std::find(LiveHeldStart.begin(), LiveHeldStart.end(), TheString) != LiveHeldStart.end()) return;
        if (LiveHeldStart.size() >= kMaxHeldStart) {
            Log::Warning(fmt::format("GameCenterReceiveMessage: '{}' is more start data than a rematch needs; dropped",
                                     method));
            return;
        }
        if (DebugMultiplayer) Log::Info(fmt::format("GameCenterReceiveMessage: '{}' kept for the rematch", method));
        LiveHeldStart.push_back(TheString);
        return;
    }
    if (!due) {
        Log::Warning(fmt::format("GameCenterReceiveMessage: '{}' came when it has no meaning; dropped", method));
        return;
    }
    if ((*call == PeerCall::RematchNotice || *call == PeerCall::QuitNotice) && !GameEnded) {
        // The peer's clock ended first (this side may be in overtime): the game-over screen takes it.
        LivePeerNoticeEarly = *call == PeerCall::RematchNotice ? 1 : -1;
        return;
    }
    if (*call == PeerCall::RematchNotice) {  // one answer at a time, whatever the peer repeats
        StopRoutine("RematchRequestedByOpponent");
        StartRoutine("RematchRequestedByOpponent", RematchRequestedByOpponent(std::string()));
        return;
    }
    object()->SendMessage(method, data, Receiver::Optional);
}

// ---- a found match and the start data ----

// The service paired this player with a peer (GCID: the local player's id; "" for a rematch
// over the link already held). Repeated reports within 4 seconds are the same match.
Routine Menus::GameCenterMatchmakerFoundMatch(std::string GCID) {
    if (GameCenterFoundMatchRecently) co_return;
    if (!LiveArranging) {  // nobody here searches any more (the exit came first)
        Log::Warning("GameCenterMatchmakerFoundMatch: no live start is being arranged; the match is left");
        GameCenterDisconnect();
        co_return;
    }
    if (NewMultiplayerSystem) {
        if (!GCID.empty()) MyGCID = GCID;
        GameCenterGenerateSyncData(MyGCID);
        StopRoutine("GameCenterSendWelcome");
        StartRoutine("GameCenterSendWelcome", GameCenterSendWelcome());
    } else {
        GameCenterSend("Camera", "StartMatch", GameCenterGenerateSyncData(""), true);
    }
    object()->SendMessage("ReportMatchmakerFoundMatch", std::string(), Receiver::Optional);
    GameCenterFoundMatchRecently = true;
    LiveReadHeldStart();
    co_await Wait(kFoundMatchHold);
    GameCenterFoundMatchRecently = false;
}

// A fresh seed and key (a seed agreed with the peer is kept), the player's prefix, and the
// start data of the variant in use; the second variant also enters the player in the list.
std::string Menus::GameCenterGenerateSyncData(const std::string& GCID) {
    GenerateRandom();
    object()->SendMessage("MatchPrefixGenerate", {}, Receiver::Required);
    if (!NewMultiplayerSystem)
        return fmt::format("{},0,{},{}{}{}", NextMode, NUnEscapeURL(PlayerName), RandomSeed, kRecordSeparator,
                           MatchPrefix);
    OnlinePlayer you;
    you.Mode = NextMode;
    you.Name = PlayerName;
    you.Seed = RandomSeed;
    you.Key = MyKey;
    you.GCID = GCID;
    you.Prefix = text::Split(MatchPrefix, kPrefixSeparator);
    const std::string welcome = WelcomeOf(you);
    GameCenterPlayerConnected(welcome);
    return welcome;
}

// Each pass repeats everything this side knows, so a peer that joined late learns it all; the
// agreed seed is kept while the passes go on. Once the start is settled one last pass goes out
// (the peer may still be waiting for this side's own welcome) and the passes end.
Routine Menus::GameCenterSendWelcome() {
    while (true) {
        const std::vector<OnlinePlayer> known = OnlinePlayers;  // a send may deliver at once
        for (const OnlinePlayer& p : known) GameCenterSend("Camera", "GameCenterPlayerConnected", WelcomeOf(p), true);
        StopRoutine("RetainRandomSeed");
        StartRoutine("RetainRandomSeed", RetainRandomSeed());
        if (!LiveArranging) co_return;
        co_await Wait(kWelcomeInterval);
    }
}

// One participant's welcome; a key already known is a repeat and changes nothing. When the
// list is complete the match starts from it.
void Menus::GameCenterPlayerConnected(const std::string& Message) {
    auto refuse = [&](const std::string& why) {
        Log::Warning(fmt::format("GameCenterPlayerConnected: '{}' is not a welcome ({}); dropped", Shown(Message), why));
    };
    const std::vector<std::string> parts = text::Split(Message, kRecordSeparator);
    if (parts.size() < 2) return refuse("no prefix");
    const std::vector<std::string> f = text::Split(parts[0], ',');
    if (f.size() != 6) return refuse(fmt::format("{} head fields, 6 expected", f.size()));
    const auto mode = text::ParseInt(f[0]);
    const auto id = text::ParseInt(f[1], 0, INT_MAX);
    const auto seed = text::ParseInt(f[3], -1000, 1000);
    if (!mode) return refuse("the mode is not a whole number");
    if (!id) return refuse("the database id is not a whole number of 0 or more");
    if (!seed || *seed == 0) return refuse("the seed is not a whole number from -1000 to 1000 other than 0");
    if (!IsKey(f[4])) return refuse("the key is not 3 letters or digits");
    if (!IsServiceId(f[5])) return refuse("the service id is not 1 to 64 letters, digits, '-' or '_'");
    for (const OnlinePlayer& p : OnlinePlayers)
        if (p.Key == f[4]) return;

    OnlinePlayer p;
    p.Mode = *mode;
    p.DatabaseID = *id;
    p.Name = Profanity(protocol::FilterName(NUnEscapeURL(f[2])));
    p.Seed = *seed;
    p.Key = f[4];
    p.GCID = f[5];
    p.Prefix = text::Split(parts[1], kPrefixSeparator);
    p.IsYou = p.Seed == RandomSeed;
    OnlinePlayers.push_back(std::move(p));
    if (DebugMultiplayer)
        Log::Info(fmt::format("Received welcome message from player {}: {}", OnlinePlayers.size() - 1, Message));

    if (OnlinePlayers.size() >= size_t(std::max(GameCenterPlayersToMatch, 1))) {
        StopRoutine("GameCenterSendWelcome");
        Hid("Loading");
        Hid("GoogleGameServices");
        StartMatch("");
    }
}

// The participant-list start: every device sorts the same list the same way (by the size of
// the seed, then by key) and takes seed and mode from the last participant.
bool Menus::StartMatchFromParticipants() {
    std::stable_sort(OnlinePlayers.begin(), OnlinePlayers.end(), [](const OnlinePlayer& a, const OnlinePlayer& b) {
        const int sa = std::abs(a.Seed), sb = std::abs(b.Seed);
        return sa != sb ? sa < sb : a.Key < b.Key;
    });
    const auto you = std::find_if(OnlinePlayers.begin(), OnlinePlayers.end(), [](const OnlinePlayer& p) { return p.IsYou; });
    if (you == OnlinePlayers.end()) {
        Log::Warning("StartMatch: the local player is not among the participants; no match");
        return false;
    }
    YourIndex = int(you - OnlinePlayers.begin());
    const OnlinePlayer& last = OnlinePlayers.back();
    RandomSeed = std::abs(last.Seed);
    NextMode = std::clamp(last.Mode, std::clamp(MinimumModeForMultiplayerSync, 1, 999), 999);
    IsSim = false;
    if (DebugMultiplayer) {
        std::string list;
        for (size_t i = 0; i < OnlinePlayers.size(); ++i)
            list += fmt::format("{}Player: {}; {}", i ? " ~ " : "", i, OnlinePlayers[i].DebugData());
        Log::Info(fmt::format("Calling BeginGame. RandomSeed is {} and OnlinePlayers are: {}", RandomSeed, list));
    }
    // The peer's name and ball above its score, as a recorded opponent's prefix dresses it.
    const auto peer = std::find_if(OnlinePlayers.begin(), OnlinePlayers.end(), [](const OnlinePlayer& p) { return !p.IsYou; });
    if (peer != OnlinePlayers.end()) {
        if (GameMode == 0) OpponentName = peer->Name;  // a rematch keeps the name
        OpponentDatabaseID = 0;
        object()->SendMessage("MatchPrefixOpponent", peer->Prefix, Receiver::Required);
    }
    LiveMatchAgreed();
    object()->SendMessage("BeginGame", NextMode, Receiver::Required);
    FoundOpponent = true;
    return true;
}

void Menus::LiveMatchAgreed() {
    LiveArranging = false;
    StopRoutine("GameCenterTimeoutCountdown");
    Hid("Loading");
}

int Menus::OnlineKeyToIndex(const std::string& Key) {
    for (size_t i = 0; i < OnlinePlayers.size(); ++i)
        if (OnlinePlayers[i].Key == Key) return int(i);
    Log::Error("Couldn't find online player with key " + Key);
    return 0;
}

// ---- the service's other events ----

// A participant left. Before the match starts this ends the start being arranged (through the
// countdown); in a live match the first variant goes back to the menus with the opponent-left
// popup, the second marks the participant, and a match left without any peer is lost (on the
// game-over screen the rematch is declined instead).
void Menus::GameCenterPlayerDisconnected(const std::string& GCID) {
    if (DebugMultiplayer) Log::Info("GameCenterPlayerDisconnected with GCID: " + Shown(GCID));
    if (GCID == MyGCID) return;
    if (LiveArranging) LiveLinkLost = true;
    if (GameMode == 0 || IsSim || IsSinglePlayer) return;
    if (!NewMultiplayerSystem) {
        StopRoutine("OpponentLeft");
        StartRoutine("OpponentLeft", OpponentLeft());
        return;
    }
    const auto gone = std::find_if(OnlinePlayers.begin(), OnlinePlayers.end(),
                                   [&](const OnlinePlayer& p) { return p.GCID == GCID && !p.Disconnected; });
    if (gone == OnlinePlayers.end()) return;
    gone->Disconnected = true;
    object()->SendMessage("MultiplayerPlayerDisconnected", GCID, Receiver::Optional);
    const bool peerLeft = std::any_of(OnlinePlayers.begin(), OnlinePlayers.end(),
                                      [](const OnlinePlayer& p) { return !p.IsYou && !p.Disconnected; });
    if (peerLeft) return;
    if (!GameEnded) {
        if (!IsRoutineRunning("MultiplayerYouDisconnectedMidMatch")) StartMultiplayerYouDisconnectedMidMatch();
    } else if (LiveArranging) {  // the rematch was on its way: nobody to play it with
        LiveArranging = false;
        StopRoutine("GameCenterSendWelcome");
        StopRoutine("OpponentLeft");
        StartRoutine("OpponentLeft", OpponentLeft());
    } else {
        RematchDeniedByOpponent();
    }
}

// The service cannot go on (no host with that code, the relay gone): back to the menus; a
// start that was being arranged also says the search failed.
void Menus::GameCenterMatchFailed(const std::string& Message) {
    Log::Warning("GameCenterMatchFailed: " + Shown(Message));
    const bool arranging = LiveArranging;
    LiveArranging = false;
    StopRoutine("GameCenterSendWelcome");
    StopRoutine("LiveSearch");
    StopRoutine("GameCenterTimeoutCountdown");
    Hid("Loading");
    if (IsRoutineRunning("MultiplayerYouDisconnectedMidMatch") || IsRoutineRunning("OpponentLeft") ||
        IsRoutineRunning("LiveFailedToMenus"))
        return;  // already on the way back
    if (arranging) {
        StartRoutine("LiveFailedToMenus", LiveFailedToMenus());
        return;
    }
    StopRoutine("LoadGame");
    StartRoutine("LoadGame", LoadGame(0));
}

void Menus::GameCenterInviteRequestWasReceived(const std::string&) {}
void Menus::GameCenterInviteRequestWasSentOrReceived(const std::string&) {}

void Menus::GameCenterInviteFriend(int Mode) {
    OnlinePlayers.clear();
    NextMode = Mode;
    GameCenterPlayersToMatch = 2;
}

// ---- the time-out ----

void Menus::StartGameCenterTimeoutCountdown() {
    StopRoutine("GameCenterTimeoutCountdown");
    StartRoutine("GameCenterTimeoutCountdown", GameCenterTimeoutCountdown());
}

// A start not settled within SecondsForGameCenterTimeout, or whose peer left before it was,
// fails: back to the menus with the failed-search popup.
Routine Menus::GameCenterTimeoutCountdown() {
    float waited = 0;
    while (waited < float(SecondsForGameCenterTimeout) && !LiveLinkLost) {
        co_await NextFrame();
        waited += Time::DeltaTime();
    }
    if (!LiveArranging) co_return;
    if (LiveLinkLost) Log::Warning("GameCenterTimeoutCountdown: the peer left before the match started");
    else Log::Warning(fmt::format("GameCenterTimeoutCountdown: no live match in {} seconds", SecondsForGameCenterTimeout));
    LiveFailed();
}

void Menus::LiveFailed() {
    LiveArranging = false;
    StopRoutine("GameCenterSendWelcome");
    StopRoutine("LiveSearch");
    Hid("Loading");
    GameCenterDisconnect();
    StopRoutine("LiveFailedToMenus");
    StartRoutine("LiveFailedToMenus", LiveFailedToMenus());
}

// The mode change stops the countdown, which may be what called this: it starts a frame later.
Routine Menus::LiveFailedToMenus() {
    co_await NextFrame();
    StopRoutine("LoadGame");
    co_await StartRoutine("LoadGame", LoadGame(0));
    Popup(Loc::L("MatchmakingFailed"), Loc::L("TryLater"));
}

// ---- a rematch with the same peer ----

// Both sides accepted: the new start goes over the link already held, from an empty list.
void Menus::LiveRematchPrepare() {
    if (NewMultiplayerSystem) OnlinePlayers.clear();
    GameCenterPlayersToMatch = 2;
    LiveArranging = true;
    LiveLinkLost = false;
}

// The peer's start data that came while this side's rematch had not begun, read now that this
// side's own has gone out (its seed drawn first, so both sides compare the same two). Past the
// start they settle, the rest has no meaning.
void Menus::LiveReadHeldStart() {
    const std::vector<std::string> held = std::move(LiveHeldStart);
    LiveHeldStart.clear();
    for (size_t i = 0; i < held.size(); ++i) {
        if (!LiveArranging) {
            Log::Warning(fmt::format("GameCenterReceiveMessage: {} kept start messages came after the start was "
                                     "settled; dropped",
                                     held.size() - i));
            return;
        }
        GameCenterReceiveMessage(held[i]);
    }
}

// ---- the way in: the play screen and the friends screen ----

void Menus::InitializeLive() {
    Object* root = NewUI ? NewUI.get() : GUI.get();
    auto find = [&](const char* name) {
        Object* o = root ? FindActiveOrInactive(root, name) : nullptr;
        return o ? o->ref() : Ref<Object>{};
    };
    LivePlayButton = find("PlayLive");
    LiveHostButton = find("LiveHost");
    LiveJoinButton = find("LiveJoin");
}

// The live choices are there only while the service is configured and reachable.
void Menus::UpdateLiveChoices() {
    const bool on = RealtimeMultiplayer();
    for (Ref<Object>* b : {&LivePlayButton, &LiveHostButton, &LiveJoinButton})
        if (*b && (*b)->activeSelf() != on) (*b)->SetActive(on);
}

// "PlayLive" on the play screen searches; "LiveHost" and "LiveJoin" on the friends screen
// play a friend: hosting waits under the own friend code, joining takes the code in the box.
void Menus::LiveWasPressed(const std::string& Name) {
    if (!RealtimeMultiplayer() || LiveArranging || GameMode != 0) return;
    if (Name == "LiveJoin") {
        const Ref<Text>& box = NewUI ? FriendCodeTextUI : FriendCodeText;
        LiveJoin(box ? box->text : std::string());
        return;
    }
    if (Name != "PlayLive" && Name != "LiveHost") return;
    if (PlayerName.empty()) {
        Login();
        return;
    }
    if (Name == "PlayLive") LiveFind(kLiveMode);
    else LiveHost(kLiveMode);
}

void Menus::LiveFind(int Mode) {
    if (!GameCenterFind) return;
    GameCenterInviteFriend(Mode);  // the same fresh list a random peer needs
    IsFriendMatch = false;
    RematchData.clear();
    LiveBegin(*this, Loc::L("Finding match"), "");
    GameCenterFind(Mode);
}

void Menus::LiveHost(int Mode) {
    if (!GameCenterHost) return;
    GameCenterInviteFriend(Mode);
    IsFriendMatch = true;
    RematchData.clear();
    const std::string code = text::StripControl(Saver::Get("code"));
    LiveBegin(*this, Loc::L("LiveWaiting"), code.empty() ? std::string() : Loc::L("YourCode") + ": " + code);
    GameCenterHost(Mode);
}

void Menus::LiveJoin(const std::string& Code) {
    if (!GameCenterJoin) return;
    const std::string code = Unicode::ToUpper(std::string(text::Trim(Code)));
    const Ref<Text>& status = NewUI ? FriendEnterBoxBodyUI : FriendEnterBoxBody;
    if (!protocol::IsFriendCode(code)) {
        const std::string why = Unicode::Length(code) != protocol::kFriendCodeLength
                                    ? Loc::L("LengthWarning_1") + " 6 " + Loc::L("LengthWarning_2")
                                    : Loc::L("NoCode");
        if (status) status->text = why;
        return;
    }
    if (status) status->text = "";
    GameCenterInviteFriend(kLiveMode);
    IsFriendMatch = true;
    RematchData.clear();
    LiveBegin(*this, Loc::L("LiveJoining"), code);
    GameCenterJoin(code);
}

// While the start is arranged the overlay's exit abandons it; once settled the overlay goes.
Routine Menus::LiveSearch() {
    while (LiveArranging) {
        if (SelectedButton == "EXIT") {
            LiveAbandon();
            co_return;
        }
        co_await NextFrame();
    }
    Hid("Loading");
}

// The player gave up waiting: the service leaves, and the menus are as before the search.
void Menus::LiveAbandon() {
    GameCenterDisconnect();
    LiveArranging = false;
    StopRoutine("GameCenterSendWelcome");
    StopRoutine("GameCenterTimeoutCountdown");
    Hid("Loading");
    OnlinePlayers.clear();
    IsSim = false;
    IsSinglePlayer = true;
    IsFriendMatch = false;
}
