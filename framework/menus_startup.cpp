// The framework's start-up: the single instance, the device settings, the menu index and
// the start of every framework service in a fixed order; application pause and resume.
#include "framework/menus.h"

#include "framework/settings.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"

using namespace engine;

// The five Main shades share one alpha, 0.91, and fall evenly in red, green and blue from 1
// through 0.9, 0.78 and 0.65 to 0.44. The other entries are opaque.
Menus::Menus() {
    Colors = {{"Main", {1, 1, 1, 0.91f}},           {"MainDarkish", {0.9f, 0.9f, 0.9f, 0.91f}},
              {"MainDark", {0.78f, 0.78f, 0.78f, 0.91f}}, {"MainDarker", {0.65f, 0.65f, 0.65f, 0.91f}},
              {"MainDarkest", {0.44f, 0.44f, 0.44f, 0.91f}}, {"Currency", {1, 0.8f, 0.27f, 1}},
              {"Level", {1, 0.22f, 0.22f, 1}},       {"Timer", {0.13f, 0.13f, 0.13f, 1}},
              {"Friend", {0.21f, 1, 0.13f, 1}},      {"Upgrade", {0.34f, 0.97f, 0.36f, 1}}};
}

Menus::~Menus() {
    // Menu is given up only by its owner. A second copy that Awake turned away never set it, so
    // its end must leave the pointer to the running framework alone.
    if (Menu == this) Menu = nullptr;
}

const MessageTable& Menus::Messages() const {
    // Built on the first call and shared by every instance after that. The strings are the names
    // SendMessage looks for, so a handler renamed in C++ keeps its string. The casts pick one
    // overload where Fade, FadeAudio and Login have several.
    static const auto table =
        MessagesOf<Menus>()
            .On("ButtonWasPressed", &Menus::ButtonWasPressed)
            .On("Fade", static_cast<Routine (Menus::*)(float)>(&Menus::Fade))
            .On("FadeInOut", &Menus::FadeInOut)
            .On("FadeAudio", static_cast<Routine (Menus::*)(FadeAudioParams)>(&Menus::FadeAudio))
            .On("ResolutionChanged", &Menus::ResolutionChanged)
            .On("ClaimPrizeHit", &Menus::ClaimPrizeHit)
            .On("Login", static_cast<void (Menus::*)()>(&Menus::Login))
            .On("RateApp", &Menus::RateApp)
            .On("ProcessRemotePrizes", &Menus::ProcessRemotePrizes)
            .On("ShowLeaderboards", &Menus::ShowLeaderboards)
            .On("PublishingHighScore", &Menus::PublishingHighScore)
            .On("PublishingAchievement", &Menus::PublishingAchievement)
            .On("FindMatch", &Menus::FindMatch)
            .On("RetainRandomSeed", &Menus::RetainRandomSeed)
            .On("RematchRequestedByOpponent", &Menus::RematchRequestedByOpponent)
            .On("RematchDeniedByOpponent", &Menus::RematchDeniedByOpponent)
            .On("AsyncOpponentDisconnected", &Menus::AsyncOpponentDisconnected)
            .On("StartMatch", &Menus::StartMatch)
            .On("GameCenterMatchmakerFoundMatch", &Menus::GameCenterMatchmakerFoundMatch)
            .On("GameCenterReceiveMessage", &Menus::GameCenterReceiveMessage)
            .On("GameCenterPlayerDisconnected", &Menus::GameCenterPlayerDisconnected)
            .On("GameCenterMatchFailed", &Menus::GameCenterMatchFailed)
            .On("GameCenterInviteRequestWasReceived", &Menus::GameCenterInviteRequestWasReceived)
            .On("GameCenterInviteRequestWasSentOrReceived", &Menus::GameCenterInviteRequestWasSentOrReceived)
            .On("GameCenterPlayerConnected", &Menus::GameCenterPlayerConnected)
            .On("RunInterstitial", &Menus::RunInterstitial)
            .On("MuteAudioForAd", &Menus::MuteAudioForAd)
            .On("UnMuteAudioForAd", &Menus::UnMuteAudioForAd)
            .On("RewardedVideoFinished", &Menus::RewardedVideoFinished)
            .Build();
    return table;
}

// Scene values of the framework; everything not named in the scene keeps its default.
void Menus::Bind(SceneBinder& b) {
    // Each string is the key in the scene and is independent of the member beside it. Changing a
    // string cuts the scene's value off, and the member then silently stays at its default.
    b.Setting("IsPublishingProject", IsPublishingProject);
    b.Setting("PublishingCaptureBackButton", PublishingCaptureBackButton);
    b.Setting("TapSound", TapSound);
    b.Setting("TapVolume", TapVolume);
    b.Setting("BackSound", BackSound);
    b.Setting("BackVolume", BackVolume);
    b.Setting("PopupBreakLength", PopupBreakLength);
    b.Setting("FadeDepth", FadeDepth);
    b.Setting("NewUIFadeDepth", NewUIFadeDepth);
    b.Setting("ModeChangeFadeOut", ModeChangeFadeOut);
    b.Setting("LocalizedMaterials", LocalizedMaterials);
    b.Setting("AdsEnabledFree", AdsEnabledFree);
    b.Setting("MinutesBetweenInterstitialVideos", MinutesBetweenInterstitialVideos);
    b.Setting("PlayNameMaxLength", PlayNameMaxLength);
    b.Setting("TimeBetweenPrizes", TimeBetweenPrizes);
    b.Setting("kMaxLevel", kMaxLevel);
    b.Setting("kFactor", kFactor);
    b.Setting("ExperienceFunction", ExperienceFunction);
    b.Setting("UseTarvolinLeaderboards", UseTarvolinLeaderboards);
    b.Setting("PayOutAchievementValue", PayOutAchievementValue);
    b.Setting("MultiplayerAllowRematch", MultiplayerAllowRematch);
    b.Setting("SecondsForGameCenterTimeout", SecondsForGameCenterTimeout);
    b.Setting("MinActionForReporting", MinActionForReporting);
    b.Setting("MinimumModeForMultiplayerSync", MinimumModeForMultiplayerSync);
    b.Setting("NewMultiplayerSystem", NewMultiplayerSystem);
    b.Setting("DebugMultiplayer", DebugMultiplayer);
    b.Setting("WaitForRematchCue", WaitForRematchCue);
}

// The framework object's creation: everything the game scene needs before the game script's
// own start, in a fixed order.
void Menus::Awake() {
    if (InstanceExists) {  // a later copy of the scene never runs a second framework
        object()->Destroy();
        return;
    }
    // Set before any other start-up work, so a copy that wakes later stops at the check above. The
    // destructor and OnDestroyComponent clear Menu but leave this flag as it is.
    InstanceExists = true;
    Menu = this;
    // Added ahead of the menu work below, because the layout code reads Settings::Scale, Suffix
    // and Language.
    object()->Add<Settings>();
    // Remote is class-wide, so it can already be filled when this object wakes; an existing one is
    // kept and not started twice.
    if (!Remote) StartRemote();
    BindGameScript();
    Touches.clear();

    // Either root may be absent. Both references are assigned in any case, so an absent root
    // leaves an empty reference and not one from an earlier scene. Later code branches on them:
    // NewUI set means the widget path, GUI without NewUI the old-style path.
    Object* gui = Engine::Find("GUI");
    Object* ui = Engine::Find("UI");
    GUI = gui ? gui->ref() : Ref<Object>{};
    NewUI = ui ? ui->ref() : Ref<Object>{};
    // One root is enough to go on. With neither, the game script and the touch list are ready, but
    // no service below starts and the publishing steps are skipped too.
    if (!gui && !ui) return;  // touch tracking only

    InitializeMenus();
    StartServerTunes();
    InitializePopup();
    InitializeLoading();
    InitializeFade();
    InitializeAudio();
    InitializePrizes();
    InitializeAchievements();
    InitializeLeaderboards();
    StartAdsCache();
    InitializeLogin();
    InitializeFriends();
    InitializeRematch();
    InitializeLive();

    // A publishing project carries the framework from scene to scene. The object may sit deep in a
    // tree, so the climb finds the topmost parent and the whole tree is kept.
    if (IsPublishingProject) {
        Object* root = object();
        while (root->parent()) root = root->parent();
        Engine::DontDestroyOnLoad(root);
        // GUI needs its own call only when it is a separate root. If it is the root found above it
        // is already kept, and if it has a parent it is left to that parent's tree.
        if (GUI && GUI.get() != root && !GUI->parent()) Engine::DontDestroyOnLoad(GUI.get());
        object()->SendMessage("SetLanguage", Settings::Language, Receiver::Optional);
        StartRoutine("Fade", Fade(0));
    }
}

// The framework's own per-frame work: what the advert callbacks raised.
void Menus::Update() { HandleAdEvents(); }

void Menus::LateUpdate() {
    // Done in LateUpdate so that pictures set during this frame's updates already decide which
    // canvases are drawn. With a new UI present the old image canvases are not maintained.
    if (GUI && !NewUI) UpdateOldUIVisibility();
    UpdateLiveChoices();
}

void Menus::OnApplicationPause(bool paused) {
    if (paused) {
        // Runs before the message, so the match is dealt with by the time the game script hears of
        // the pause. Coming back has no counterpart here: it only sends the same message with
        // false.
        StartMultiplayerYouDisconnectedMidMatch();
        object()->SendMessage("ApplicationPaused", true, Receiver::Optional);
    } else {
        object()->SendMessage("ApplicationPaused", false, Receiver::Optional);
    }
}

void Menus::OnDestroyComponent() {
    // Menu is dropped when the component is destroyed and does not wait for the destructor. The
    // check is the same as there: a copy that never became Menu must not clear it.
    if (Menu == this) Menu = nullptr;
    Script::OnDestroyComponent();
}

// Gives an empty reference when the component has no object, so callers have to test the result.
Ref<Menus> Menus::SelfRef() { return object() ? object()->GetRef<Menus>() : Ref<Menus>{}; }

// Class-wide values as a fresh process has them (tests run many scenes in one process).
void Menus::ResetForTests() {
    // Each class-wide value needs a line here; one left out carries its state from one test scene
    // into the next. Not all defaults are zero or empty: the storefront returns to Google and the
    // number of players to match to 2.
    InstanceExists = false;
    Menu = nullptr;
    Remote.reset();
    GameScript.reset();
    GUI.reset();
    NewUI.reset();
    PlayerName = "";
    Touches.clear();
    TouchesAll.clear();
    SelectedButton = "";
    Inertia = 0;
    SliderChangedValue = 0;
    PopupMenu.reset();
    PopupInstance = "";
    PopupSingleCallback = nullptr;
    LoadingMenu.reset();
    LoadingText.reset();
    LoadingMatchText.reset();
    FadeMenu.reset();
    EffectsSource.reset();
    Mute = MuteSounds = MuteMusic = false;
    ScreenSafeArea = {};
    Keyboard.reset();
    CustomKeyboard.reset();
    IsTutorial = false;
    TutorialState = 0;
    TutorialAllow = "";
    GameMode = LastMode = NextMode = 0;
    CurrentBoard = 0;
    RetainedAndroidStorefront = AndroidStorefronts::Google;
    AndroidStorefrontRead = false;
    GameCenterPlayersToMatch = 2;
    GameCenterFoundMatchRecently = LiveArranging = LiveLinkLost = false;
    LivePeerNoticeEarly = 0;
    LiveHeldStart.clear();
    // The advert state is reset by its own function, so new advert values belong there.
    ResetAdsForTests();
}

// The game script shares this object; the framework knows it only as a script by its scene name.
void Menus::BindGameScript() {
    // Emptied first, so an object without a matching script ends with no game script and not with
    // an old one.
    GameScript.reset();
    for (const auto& c : object()->components())
        if (auto s = std::dynamic_pointer_cast<engine::Script>(c); s && std::string_view(s->TypeName()) == "Game") {
            // The first match wins. The cast gives null for components that are not scripts, and
            // the null test comes before TypeName is asked. The string_view makes the comparison
            // one of text, not of pointers.
            GameScript = s;
            return;
        }
}
