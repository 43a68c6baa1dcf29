// Menus: the application framework that sits on the game scene's "Camera" object next to the
// game script. It turns touches into button presses and scroll drags, indexes the menu tree
// and shows and hides menus by name, runs the popups, the loading overlay and the fades, owns
// the sound-effects player and the mute switches, scales the old-style menus to the screen,
// and runs keyboard entry and the name filters.
//
// Two menu modes, fixed when the object is created: the old UI (menu root "GUI", our own hit
// testing against buttons named with tokens) and the new UI (menu root "UI", the widgets
// deliver their clicks). The class is declared once here; its methods live in one file per
// feature (menus_touch.cpp, menus_tree.cpp, menus_popups.cpp, menus_fades.cpp,
// menus_scaling.cpp, menus_keyboard.cpp, menus_startup.cpp), and the features built on the
// framework keep theirs in their own folders (services/menus_*.cpp, ads/menus_ads*.cpp,
// match/menus_*.cpp).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "match/match_state.h"
#include "platform/input.h"
#include "platform/math.h"
#include "platform/media.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/script.h"
#include "platform/widgets.h"

// One tracked touch, rebuilt every poll. A record whose fingerId is -1 has been taken.
struct CustomTouch {
    int32_t fingerId = 0;
    engine::Vec2 position{};
    int32_t phase = 0;  // 0 Began, 1 Moved, 2 Stationary, 3 Ended, 4 Canceled
    engine::Vec2 delta{};
    float time = 0;
    bool TouchesAllMember = false;  // a copy in TouchesAll: can never be taken
};

// What the previous poll knew about one pointer (new UI).
struct TouchObject {
    int32_t TouchID = 0;
    bool IsOverObject = false;
};

// A named text colour of the framework's palette.
struct FontColors {
    std::string Name;
    engine::Color Col;
};

// A volume ramp, as the "FadeAudio" message carries it.
struct FadeAudioParams {
    engine::Ref<engine::AudioSource> Source;
    float Volume = 0;
    float Speed = 1;
    bool DestroyAfterFade = false;
};

// The platform's on-screen keyboard as the framework holds it: a handle that stays after
// the keyboard closes.
struct KeyboardHandle {
    bool IsOpen() const;    // still on screen
    bool Done() const;      // finished, cancelled or closed
    std::string Text() const;
    void SetText(const std::string& t) const;
};

class AchievementClass;  // launch/app.h
namespace engine {
class Advert;  // platform/ads_sdk.h
}

class Menus : public engine::Script, public MatchState {
public:
    using Action = std::function<void()>;
    using Choice = std::function<void(bool)>;
    using TextFilter = std::function<std::string(const std::string&)>;
    using TextCheck = std::function<bool(const std::string&)>;
    using TextSubmit = std::function<void(const std::string&)>;

    Menus();
    ~Menus() override;
    const char* TypeName() const override { return "Menus"; }
    const engine::MessageTable& Messages() const override;
    void Bind(engine::SceneBinder& binder) override;

    // ======== Start-up, single instance and application events (menus_startup.cpp) ========
    static inline bool InstanceExists = false;
    static inline Menus* Menu = nullptr;                 // the one framework instance
    static inline engine::Ref<engine::Script> Remote;    // the server-check component
    static inline engine::Ref<engine::Script> GameScript;  // the game script on this object
    static inline engine::Ref<engine::Object> GUI;       // old-UI menu root, or none
    static inline engine::Ref<engine::Object> NewUI;     // new-UI menu root, or none
    static inline std::string PlayerName = "";
    static inline std::string AndroidStorefrontPath = "Tarvolin/AndroidStorefront";
    static inline float InitialInterstitialDelay = 0;
    static inline float RewardedVideoInterstitialDelay = 0;
    static inline float InterstitialFrequencyNextEligibleTime = 0;
    static inline float InterstitialFrequencyCap = 7.0f;

    bool IsPublishingProject = false;
    bool PublishingCaptureBackButton = false;
    float TargetVolume = -1;
    int32_t MinutesBetweenInterstitialVideos = 7;
    int32_t PlayNameMaxLength = 20;
    int32_t TimeBetweenPrizes = 3600;
    int32_t kMaxLevel = 100;
    int32_t kFactor = 20;
    bool ExperienceFunction = false;  // true: the power level curve (the game applies all three)
    bool UseTarvolinLeaderboards = true;
    bool MultiplayerAllowRematch = true;
    int32_t SecondsForGameCenterTimeout = 999999;
    int32_t MinActionForReporting = 100;
    int32_t MinimumModeForMultiplayerSync = 1;
    std::vector<FontColors> Colors;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;
    void OnDestroyComponent() override;
    bool IsNewUI() const { return bool(NewUI); }
    static void ResetForTests();  // the class-wide state of a fresh process

    // ======== Touch tracking and button dispatch (menus_touch.cpp) ========
    static inline std::vector<CustomTouch> Touches{};
    static inline std::vector<CustomTouch> TouchesAll{};
    static inline std::string SelectedButton = "";
    static inline float Inertia = 0;
    static inline float SliderChangedValue = 0;
    // The desktop and headless builds add a touch record for the mouse (finger 999) while
    // its button is held; a build without a mouse clears this.
    static inline bool UseMouseRecord = true;

    engine::Ref<engine::Camera> GUICamera;
    std::vector<engine::Ref<engine::Object>> Buttons;
    std::vector<engine::Vec2> ButtonsTouchZones;
    std::vector<engine::Ref<engine::Object>> Scrolls;
    std::vector<bool> ScrollsDirection;
    std::vector<engine::Vec2> ScrollsLimitArray;
    int32_t TouchOnMenuButton = -1;
    engine::Ref<engine::Object> HighlightedButton;
    engine::Ref<engine::Object> HighlightedText;
    engine::Color HighlightedButtonOriginalColor{};
    bool HighlightedButtonOriginalEnabled = true;
    engine::Color HighlightedTextOriginalColor{};
    bool ReleasedTheButton = false;
    engine::Ref<engine::Object> ActiveScroll;
    engine::Vec2 ActiveScrollLimit{};
    bool CurrentScrollHorizontal = false;
    std::optional<std::vector<TouchObject>> ActiveButtonsLastFrame;
    int32_t KeyboardDirtyTouch = -1;
    engine::Vec2 MousePositionLastFrame{};
    std::string TapSound;
    float TapVolume = 0.8f;

    void CheckButtons();
    static bool RemoveTouch(const CustomTouch& t);
    static bool Began(const CustomTouch& t);
    static bool Moved(const CustomTouch& t);
    static bool Stationary(const CustomTouch& t);
    static bool Ended(const CustomTouch& t);
    bool CheckButtonTouch(engine::Object* image, int index, const CustomTouch& t) const;  // index -1: a scroll
    engine::Routine ButtonPress(engine::Ref<engine::Object> button);
    void ReleaseButton();
    engine::Routine ScrollInertia(engine::Ref<engine::Object> scroll);
    void ButtonWasPressedBroadcast(const std::string& Name);
    void InputFieldChangedBroadcast(const std::string& Name);
    void SliderChangedBroadcast(const std::string& Name, float Value);
    void ButtonWasPressed(const std::string& Name);
    static bool Begins(const std::string& Name);
    static bool Begins(const std::string& Name, const std::string& BeginningString);
    static int32_t Trim();
    static void AddButtonListener(engine::Button* b, std::function<void(int)> f, int i);
    static void AddOnPointerDownListener(engine::Object* o, std::function<void(int)> f, int i);
    static void AddOnPointerEnterListener(engine::Object* o, std::function<void(int)> f, int i);

    // ======== Menu tree and visibility (menus_tree.cpp) ========
    std::vector<engine::Ref<engine::Object>> MenusArray;
    std::vector<engine::Ref<engine::Object>> MenusObjects;
    std::vector<std::string> OriginalMenuNames;
    std::vector<bool> OriginalState;
    std::vector<engine::Ref<engine::Object>> Parents;
    std::vector<engine::Ref<engine::Object>> Children;
    std::vector<engine::Ref<engine::Image>> ImagesArray;
    std::vector<engine::Ref<engine::Image>> ImagesArrayBuiltin;
    std::vector<engine::Ref<engine::Canvas>> ImageCanvasesArray;
    std::vector<engine::Vec2> OriginalTexturePositions;
    std::vector<engine::Vec2> OriginalTextureSizes;
    std::vector<engine::Vec2> OriginalTextPositions;
    std::vector<int> OriginalTextSizes;
    std::vector<engine::Vec2> OriginalTextBoxes;  // the authored box each text wraps in
    bool FirstMenuInitialization = true;
    engine::Ref<engine::Canvas> MainCanvas;
    engine::Ref<engine::Object> MainCanvasRect;
    std::optional<std::vector<engine::Ref<engine::Object>>> RootParents;
    std::vector<std::string> LocalizedMaterials;  // material names, set in the scene

    void InitializeMenus();
    void TraverseMenuHierarchy0(engine::Object* root);
    void TraverseMenuHierarchy(engine::Object* root);
    void Sho(const std::string& MenuName);
    void Hid(const std::string& MenuName);
    void ShoRec(const std::string& MenuName);
    void HidRec(const std::string& MenuName);
    void TraverseChildren(engine::Object* parent, bool MakeActive);
    void RestartMenus();
    void HideRootParents();
    bool MenuParentExists(const std::string& Name) const;
    static engine::Object* FindActiveOrInactive(engine::Object* root, const std::string& Name);
    engine::Image* GetTexture(const std::string& MenuName) const;
    engine::Text* GetText(const std::string& MenuName) const;
    engine::Object* GetTransform(const std::string& MenuName) const;
    // The same lookups in the one framework's tree as weak references, for the screens that
    // keep what they found: none when there is no framework or no such item.
    static engine::Ref<engine::Text> FindText(const std::string& MenuName);
    static engine::Ref<engine::Image> FindImage(const std::string& MenuName);
    static std::vector<std::string> NameTokens(const std::string& name);  // split at every blank
    float GuiScale() const;  // x scale of the "GUI" root

    // ======== Popups and loading overlay (menus_popups.cpp) ========
    static inline engine::Ref<engine::Object> PopupMenu;
    static inline std::string PopupInstance = "";
    static inline Action PopupSingleCallback;
    static inline engine::Ref<engine::Object> LoadingMenu;
    static inline engine::Ref<engine::Text> LoadingText;
    static inline engine::Ref<engine::Text> LoadingMatchText;
    int32_t PopupType = 0;
    engine::Ref<engine::Image> PopupImage;
    engine::Ref<engine::Text> PopupHeadText, PopupText, Popup1Text, PopupTwo1Text, PopupTwo2Text;
    engine::Ref<engine::Object> PopupShareHolder;
    engine::Ref<engine::Button> PopupExitButton;
    engine::Ref<engine::Object> PopupButton1, PopupButton2, PopupButtonIcon;
    engine::Ref<engine::Text> PopupButton1Text, PopupButton2Text, PopupUIText, PopupUIHeadText;
    int32_t PopupBreakLength = 25;
    std::string BackSound;
    float BackVolume = 0.3f;
    engine::Ref<engine::Image> LoadingWheel;
    engine::Ref<engine::Object> LoadingExitButton, LoadingDarkButton;
    engine::Ref<engine::Text> LoadingTextUI, LoadingMatchTextUI;
    engine::Ref<engine::Button> LoadingButton;
    engine::Ref<engine::Image> LoadingImage;

    void InitializePopup();
    void InitializeLoading();
    void Popup(const std::string& TheText);
    void Popup(const std::string& TheText, Action a);
    void Popup(const std::string& TheHead, const std::string& TheText);
    void Popup(const std::string& TheText, float Delay);
    void Popup(const std::string& TheText, Action a, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, Action a, float Delay);
    void Popup(const std::string& TheText, Choice c);
    void Popup(const std::string& TheText, Choice c, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, Choice c);
    void Popup(const std::string& TheHead, const std::string& TheText, Choice c, float Delay);
    void Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1, Choice c);
    void Popup(const std::string& TheText, const std::string& Button0, const std::string& Button1, Choice c, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, Choice c);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, Choice c, float Delay);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, const std::string& Img, Choice c);
    void Popup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
               const std::string& Button1, const std::string& Img, Choice c, float Delay);
    void Popup1(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance,
                const std::string& ButtonOne);
    void Popup2(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance);
    void Popup2(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance,
                const std::string& ButtonOne, const std::string& ButtonTwo);
    void PopupShare(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance);
    void ShowPopup(const std::string& TheHeadText, const std::string& TheText, const std::string& Instance,
                   bool DontBreakText = false);
    void PopupWasPressed(const std::string& Name);
    void NotLoggedInToSocialPopup();
    engine::Routine PopupExitDelaySingle(float Delay);
    engine::Routine PopupExitDelayMulti(float Delay);
    void Loading(const std::string& TheText);
    void LoadingDark(const std::string& TheText);
    void LoadingExit(const std::string& TheText);
    void LoadingExit(const std::string& TheText, const std::string& MatchText);
    void LoadingMatchTextSet(const std::string& TheText);
    engine::Routine CycleWheel();

    // ======== Fades and audio (menus_fades.cpp) ========
    static inline engine::Ref<engine::Object> FadeMenu;
    static inline engine::Ref<engine::AudioSource> EffectsSource;
    static inline bool Mute = false, MuteSounds = false, MuteMusic = false;
    engine::Ref<engine::Image> FadeImage;
    engine::Ref<engine::CanvasGroup> FadeCanvasGroup;
    float FadeSpeed = 0.4f;
    bool IsFadingOut = false;
    int32_t FadeDepth = 300;
    int32_t NewUIFadeDepth = 0;
    bool FirstFade = true;
    bool ModeChangeFadeOut = true;

    void InitializeFade();
    void InitializeAudio();
    engine::Routine Fade(float TargetAlpha);
    engine::Routine Fade(float TargetAlpha, float Speed);
    engine::Routine FadeLight(float TargetAlpha);
    engine::Routine FadeLight(float TargetAlpha, float Speed);
    engine::Routine FadeColor(float TargetAlpha, engine::Color Col);
    engine::Routine FadeColor(float TargetAlpha, engine::Color Col, float Speed);
    engine::Routine FadeInOut(float TargetAlpha);
    void MuteAudio(bool ShouldMute);
    void ToggleSounds(bool ShouldMute);
    void ToggleSounds();
    void ToggleMusic(bool ShouldMute);
    void ToggleMusic();
    void PlaySound(engine::AudioSource* TheSource);
    engine::Routine FadeAudio(engine::Ref<engine::AudioSource> TheSource, float TargetVolume, float TheSpeed,
                              bool DestroyAfterFadeout);
    engine::Routine FadeAudio(engine::Ref<engine::AudioSource> TheSource, float TargetVolume, float TheSpeed);
    engine::Routine FadeAudio(FadeAudioParams Params);
    void FadeAudioAsync(engine::Ref<engine::AudioSource> TheSource, float TargetVolume, float TheSpeed,
                        bool DestroyAfterFadeout);

    // ======== Screen scaling and asset resolution (menus_scaling.cpp) ========
    static inline engine::Rect ScreenSafeArea{};
    int32_t OriginalTextureIndex = 0;
    int32_t OriginalTextIndex = 0;
    int32_t LastScreenWidth = 0, LastScreenHeight = 0;

    void ResizeTexture(engine::Object* Target);
    void ResizeText(engine::Object* Target);
    std::string FindPicture(const std::string& name) const;  // language folder and variants
    void UpdateOldUIVisibility();
    engine::Routine DetectResolutionChanges();
    void ResolutionChanged();
    void ApplySafeAreaToRootChildren();
    void LocalizeMaterials();
    static std::string BreakText(const std::string& text, int LineLength);
    static std::string VerticalText(const std::string& TheText);

    // ======== Keyboard, text input and name rules (menus_keyboard.cpp) ========
    static inline std::optional<KeyboardHandle> Keyboard;
    static inline engine::Ref<engine::Object> CustomKeyboard;
    engine::Ref<engine::Text> TargetText;
    TextFilter CheckFunction;
    int32_t MaxLength = 0;
    engine::Ref<engine::Object> KeyboardNumbers, KeyboardLetters;
    engine::Ref<engine::Object> LoginMenu;
    engine::Ref<engine::TextField> LoginInput;
    engine::Ref<engine::Text> LoginText, LoginHead, LoginError;
    engine::Ref<engine::Button> LoginSubmit;

    engine::Routine KeyboardEntry(engine::Ref<engine::Text> TheTargetText, int TheMaxLength, TextFilter TheCheckFunction,
                                  Action TheUpdateFunction);
    engine::Routine KeyboardEntry(engine::Ref<engine::Text> TheTargetText, int TheMaxLength, TextFilter TheCheckFunction);
    static bool KeyboardIsOpen();
    void KeyboardWasPressed(const std::string& Name);
    void KeyboardDelete();
    void KeyboardAdd(const std::string& c);
    static std::string KeyboardLet(const std::string& s);
    static std::string KeyboardLetNum(const std::string& s);
    static std::string KeyboardLetNumSpace(const std::string& s);
    static std::string KeyboardLetNumUnd(const std::string& s);
    static std::string KeyboardEmail(const std::string& s);
    static std::string KeyboardAnything(const std::string& s);
    static std::string KeyboardName(const std::string& TheText);
    static std::string KeyboardNameNoSpaces(const std::string& s);
    static std::string KeyboardNameNoCapRules(const std::string& s);
    void FindLoginBox();
    void TextInput(const std::string& InitialText, const std::string& HeadText, int Min, int Max, TextFilter ParseFunction,
                   TextSubmit SubmitFunction);
    void TextInput(const std::string& InitialText, const std::string& HeadText, int Min, int Max, TextCheck CheckFunction,
                   TextFilter ParseFunction, TextSubmit SubmitFunction);
    void TextInputChange(const TextCheck& CheckFunction, const TextFilter& ParseFunction, int Min);
    void TextInputSubmit(const TextSubmit& SubmitFunction);
    engine::Routine LoginFocus();
    static std::string Profanity(const std::string& str);

    // ======== Mode change (match/menus_loadgame.cpp) ========
    // The only way the scene changes mode: 0 menus, -1 local simulated match, 1..999 online.
    engine::Routine LoadGame(int Mode);
    // The real-time send: silent in local and recorded matches; otherwise the envelope
    // ("object~~_~~_~~method~~_~~_~~data") goes to the bound service, if any.
    static inline std::function<void(const std::string& envelope, bool important)> GameCenterTransport;
    static inline std::function<void()> GameCenterLeave;  // the bound service leaves its match
    // The rest of the bound live service: a search by mode, hosting a friend (own friend code),
    // joining a friend by code, and whether the service is configured and reachable.
    static inline std::function<void(int mode)> GameCenterFind;
    static inline std::function<void(int mode)> GameCenterHost;
    static inline std::function<void(const std::string& code)> GameCenterJoin;
    static inline std::function<bool()> GameCenterAvailable;
    static bool RealtimeMultiplayer() { return GameCenterAvailable && GameCenterAvailable(); }
    static bool GameCenterAuthenticated() { return RealtimeMultiplayer(); }
    void GameCenterSend(const std::string& ObjectName, const std::string& FunctionName, const std::string& Data,
                        bool Important);
    void GameCenterDisconnect();
    void RematchReset();

    // ======== Game-server requests (services/menus_remote.cpp; the call: services/server_call.h) ========
    // The generic script call: GET below the server's "/System/" folder, 16 seconds of frame
    // time, the answer split at ":". Run it on this object: StartRoutine(CallScript(...)).
    engine::Routine CallScript(std::string script, std::function<void(const std::vector<std::string>&)> returnFunction,
                               std::function<void()> failFunction);
    // Posts the form to the game folder's "CrewAdvance.php"; a new server secret goes to the
    // credential storage. "CrewAdvanceSucceeded" or "CrewAdvanceFailed" ("") to this object.
    engine::Routine CrewAdvance(std::vector<std::pair<std::string, std::string>> Form);
    engine::Routine InitializePush();        // push notifications: none on this platform
    void Flurry(const std::string& Data);    // analytics: none
    void StartRemote();                      // "Remote" with its unlock check, kept across scenes

    // ======== Server tunes (services/menus_tunes.cpp) ========
    // Named constants the server may adjust: declared at start-up with their defaults, the
    // last values saved, the server's values applied once per run when the unlock check brings
    // them. This game declares none.
    static inline std::map<std::string, float> Tunes{};
    static inline std::map<std::string, std::string> TunesStrings{};
    static inline std::vector<std::string> TunesList{};
    static inline std::vector<bool> TuningVariableIsString{};
    static inline bool RefreshedTunes = false;       // "RefreshedTunes" as it was before this start
    static inline bool ReceivedTuneVariable = false;  // at least one tune declared
    // The declarations (Game::InitializeTune unless a test puts its own here).
    static inline std::function<void()> TuneDeclarations{};
    void StartServerTunes();                         // starts InitializeTunes
    engine::Routine InitializeTunes();
    static void TuneAdd(const std::string& SaverVar, float Var);
    static void TuneAdd(const std::string& SaverVar, const std::string& Var);
    static void TuneAdd(const std::string& SaverVar, const char* Var) { TuneAdd(SaverVar, std::string(Var)); }
    static float Tune(const std::string& Name);
    static std::string TuneString(const std::string& Name);
    static void ParseServerTunes(const std::vector<std::string>& fields, int32_t offset);

    // ======== Player name (services/menus_login.cpp) ========
    TextFilter LoginCheck;                          // the name filter of the open name screen
    static void InitializePlayerName();             // a generated name when there is none
    static std::string GeneratePlayerName();
    static void SetPlayerName(const std::string& Name);
    void Login();                                   // the name screen with the name filter
    void Login(TextFilter Check);
    void LoginCompleted(const std::string& TheName);
    engine::Routine LoginCaret();                   // the caret, and Enter submitting (old UI)

    // ======== Sharing, rating and store links (services/menus_links.cpp) ========
    // Everything here hands a URL to the platform's opener (engine::Links) and returns at once.
    enum class AndroidStorefronts { Google = 0, Amazon = 1 };
    static inline AndroidStorefronts RetainedAndroidStorefront = AndroidStorefronts::Google;
    static inline bool AndroidStorefrontRead = false;  // read in this run
    static AndroidStorefronts AndroidStorefront();     // from the resource at AndroidStorefrontPath
    static bool OnGoogleStorefront();
    void RateApp();                                    // the question, after enough wins
    void NewRate(bool Choice);                         // the new-UI popup's answer
    void Rate();                                       // the store page of this game
    static bool ShowiOSNativeRate();                   // false: no native rating here
    static void ShareFacebook(const std::string& Link);
    static void ShareTwitter(const std::string& Link);
    static void SendText(const std::string& Message);
    static void SendEmail(const std::string& Subject, const std::string& Body);
    static void SendEmail(const std::string& Subject, const std::string& Body, bool IncludeDownloadLinks);
    static void SendEmail(const std::string& Subject, const std::string& Body, const std::string& PicPath,
                          bool IncludeDownloadLinks);
    static void SavePic(const std::string& PicPath);   // no pictures are shared here
    static std::string GenerateGoogleLink(const std::string& ID);
    static std::string GenerateAmazonLink(const std::string& ID);
    static std::string GenerateiOSLink(const std::string& ID);
    static std::string GenerateAllLinks();             // the download lines of an e-mail
    static std::string NEscapeURL(const std::string& str);    // the request escaping, blanks as %20
    static std::string NUnEscapeURL(const std::string& str);

    // ======== More apps (services/menus_more.cpp) ========
    std::vector<engine::Ref<engine::Button>> MoreButtons;
    std::vector<engine::Ref<engine::Object>> MoreCheckmarks;
    void SetupMoreButtons(engine::Object* moreButtons);  // new UI: the "MoreButton" children
    std::string MorePictureName(engine::Object* image);  // old UI: the picture of an image "MOREk"
    void MoreWasPressed(const std::string& Name);        // old UI: "MORE" + entry number
    void MoreLink(const std::string& ImageName);
    static void MoreLinkOpen(int MoreNumber);
    int MoreCheckmarksUpdate();                           // the number of our apps installed
    static bool IsAppInstalled(const std::string& bundleID);
    static std::string MoreBundleID(int MoreNumber);      // "" when not on this storefront

    // ======== Timed prizes (services/menus_prizes.cpp) ========
    static inline float TimeSinceLastPrize = 0;   // seconds since the last claim, device clock
    static inline float TimeUntilNextPrize = 0;   // 0 or less: claimable
    static inline bool FirstPrize = false;        // the claim in progress is the installation's first
    engine::Ref<engine::Text> StorePrizeText;     // old UI: the store's countdown "StorePrizeTimer"
    engine::Ref<engine::Text> StorePrizeLabel;    // old UI: its caption "StoreNextLabel", off at "CLAIM"
    void InitializePrizes();                      // starts the counter
    engine::Routine PrizeCounter();               // once a second for the whole run
    void UpdatePrizeCounter();                    // one tick of it
    // The countdown as the store shows it: "MM:SS", or "H:MM:SS" for periods over an hour.
    static std::string PrizeCountdownText(double secondsLeft, int32_t period);
    engine::Routine ClaimPrizeHit(int VersionCheckBeSureToHandlePrizesInPrizeClaimed);
    void DataLoaded(const std::vector<std::string>& data);
    void RequestFailed();
    void ProcessRemotePrizes();

    // ======== Matchmaking and recorded opponents (match/menus_matchmaking.cpp) ========
    bool NewMultiplayerSystem = false;  // live matches start from the participant list instead
    engine::Routine FindMatch(int Mode);               // "FindMatch": the search with its overlay
    bool StartMatch(const std::string& Message);       // false: not a match this game can start
    engine::Routine RetainRandomSeed();                // keeps the agreed seed for 10 seconds
    engine::Routine MultiplayerYouDisconnectedMidMatch();
    void AsyncOpponentDisconnected();                  // the game service lost the opponent
    engine::Routine OpponentLeft();                    // its menus and popup

    // ======== Rematch (match/menus_rematch.cpp) ========
    bool WaitForRematchCue = false;                    // while set, rematch presses are ignored
    engine::Ref<engine::Object> GameOverMenu;          // new UI only: the game-over screen's parts
    engine::Ref<engine::Text> GameOverSpeech;
    engine::Ref<engine::Button> GameOverRematch, GameOverQuit;
    engine::Routine RematchRequestedByOpponent(std::string Message);
    void RematchDeniedByOpponent();
    void RematchStart(const std::string& Message);
    engine::Routine RematchHideButton();
    void RematchSpeech(const std::string& TheText);    // the opponent's speech bubble
    void RematchButtonOff();                           // no more taps (new UI) or tinted (old UI)

    // ======== Real-time match protocol (match/menus_realtime.cpp) ========
    // The bound live service calls the entry points by name on this object; a peer's envelope
    // arrives through GameCenterReceiveMessage and only the live match's own methods are called.
    static inline int GameCenterPlayersToMatch = 2;           // participants expected
    static inline bool GameCenterFoundMatchRecently = false;  // true for 4 seconds after a found match
    static inline bool LiveArranging = false;  // a live start is being agreed with a peer
    static inline bool LiveLinkLost = false;   // the service lost the peer while a start was arranged
    static inline int LivePeerNoticeEarly = 0; // 1 rematch, -1 quit: a notice that came before this side's game over
    static inline std::vector<std::string> LiveHeldStart;  // the peer's start data that came before this side's rematch start
    bool DebugMultiplayer = false;             // log the protocol
    engine::Ref<engine::Object> LivePlayButton, LiveHostButton, LiveJoinButton;  // shown while the service is up

    engine::Routine GameCenterMatchmakerFoundMatch(std::string GCID);  // GCID: the local player's id
    void GameCenterReceiveMessage(const std::string& TheString);
    void GameCenterPlayerDisconnected(const std::string& GCID);
    void GameCenterMatchFailed(const std::string& Message);
    void GameCenterInviteRequestWasReceived(const std::string& message);        // no reaction
    void GameCenterInviteRequestWasSentOrReceived(const std::string& Message);  // no reaction
    std::string GameCenterGenerateSyncData(const std::string& GCID);
    engine::Routine GameCenterSendWelcome();            // every 0.5 seconds until stopped
    void GameCenterPlayerConnected(const std::string& Message);
    bool StartMatchFromParticipants();                  // the participant-list start
    int OnlineKeyToIndex(const std::string& Key);
    void GameCenterInviteFriend(int Mode);
    void StartGameCenterTimeoutCountdown();
    engine::Routine GameCenterTimeoutCountdown();
    void LiveMatchAgreed();                             // a live start is settled: the search ends
    void LiveRematchPrepare();                          // the same peer again, over the same link
    void LiveReadHeldStart();                           // ... and the peer's start data that came before it
    // The way in: the play screen's live search, and hosting or joining a friend.
    void InitializeLive();
    void UpdateLiveChoices();                           // the live buttons follow the service
    void LiveWasPressed(const std::string& Name);
    void LiveFind(int Mode);
    void LiveHost(int Mode);
    void LiveJoin(const std::string& Code);
    engine::Routine LiveSearch();                       // the overlay's exit while a start is arranged
    void LiveAbandon();
    void LiveFailed();
    engine::Routine LiveFailedToMenus();

    // ======== Advertising (ads/menus_ads.cpp, ads/menus_ads_policy.cpp) ========
    // The SDK's callbacks only raise the flags below (they may come from the SDK's own
    // thread); HandleAdEvents, in the per-frame work, does everything else.
    static inline std::atomic<bool> AdSDKInitialized{false};
    static inline bool DebugAds = false;   // the launch scene's choice: log "Ad debug: " lines
    static inline bool HoldAds = false;    // raised for 8 seconds by AdHold (nothing reads it)
    static inline std::shared_ptr<engine::Advert> Interstitial;
    static inline std::shared_ptr<engine::Advert> RewardedVideo;
    static inline bool EarnedReward = false;
    static inline std::string InterstitialID = "", RewardedID = "", HouseID = "";
    static inline std::atomic<bool> AdMobInterstitialOnAdLoaded{false}, AdMobInterstitialOnAdFailedToLoad{false},
        AdMobInterstitialOnAdOpening{false}, AdMobInterstitialOnAdClosed{false};
    static inline std::atomic<bool> AdMobRewardedOnAdLoaded{false}, AdMobRewardedOnAdFailedToLoad{false},
        AdMobRewardedOnAdOpening{false}, AdMobRewardedOnUserEarnedReward{false}, AdMobRewardedOnAdClosed{false};
    std::shared_ptr<engine::Advert> HouseInterstitial;
    // Shared with the house advert's handlers, which may outlive this object.
    std::shared_ptr<std::atomic<bool>> AdMobHouseOnAdLoaded = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> AdMobHouseOnAdClosed = std::make_shared<std::atomic<bool>>(false);
    bool CurrentlyUnmuting = false;
    bool AdsEnabledFree = true;

    static engine::Routine InitializeAds();  // the launch scene starts it on its own object
    engine::Routine InitializeAdsCache();
    static void CacheInterstitial();
    static void CacheRewardedVideo();
    void CacheHouseAd();
    engine::Routine RecacheInterstitial(int32_t Delay);
    engine::Routine RecacheRewardedVideo(int32_t Delay);
    void HandleAdEvents();                   // the per-frame flag handling
    void RunInterstitial();
    void RunAd();
    void DeclinedVideo();
    static bool CachedVideo();
    engine::Routine ClosedRewardedVideo();
    void RewardedVideoFinished(bool Completed);
    engine::Routine MuteAudioForAd();
    engine::Routine UnMuteAudioForAd();
    engine::Routine AdHold();
    static void ResetAdsForTests();

    // ======== Services started at start-up (each defined in its feature's file) ========
    void BindGameScript();               // GameScript from this object
    void StartAdsCache();
    void InitializeLogin();              // the player's name (services/menus_login.cpp)
    void InitializeRematch();
    void StartAdHold();                  // holds adverts while the keyboard is up
    void StartMultiplayerYouDisconnectedMidMatch();
    void LoginWasPressed(const std::string& Name);
    void RematchWasPressed(const std::string& Name);
    // Called by the game-over screen: the match report to the server, the rematch offer, the
    // rewarded video, the share links, the leaderboard counters and achievement progress.
    engine::Routine ReportYourSimData();
    engine::Routine RematchProcessBegan();  // run among the game script's routines
    bool OfferVideo();                      // a rewarded video may be offered now
    engine::Routine RunVideo();

    // ======== Leaderboards and achievements (services/menus_leaderboards.cpp, menus_leaderboard_screen.cpp,
    // menus_achievements.cpp) ========
    // The one way the game records a score and achievement progress.
    static void Score(const std::string& ID);                    // a leaderboard counter + 1
    static void Score(const std::string& ID, int32_t Amount);
    static void HighScore(const std::string& ID, int32_t Value);  // kept when above the stored one
    static void ReportScore(const std::string& ID, int32_t Value, bool HighScoreMode);
    void Achievement(const std::string& ID, float Progress);     // percent, held within 0 to 100
    bool PayOutAchievementValue = false;     // a completed achievement pays its gold
    static inline int32_t CurrentBoard = 0;  // the board on the leaderboard screen
    engine::Ref<engine::Text> BoardsLeftNum, BoardsLeftName, BoardsLeftScore;
    engine::Ref<engine::Text> BoardsRightNum, BoardsRightName, BoardsRightScore;
    engine::Ref<engine::Text> BoardsTitle, BoardsError;
    static void InitializeAchievements();     // saved progress and localized texts
    void InitializeLeaderboards();            // saved scores, localized names, the screen's texts
    // The score post to "Soards.php" (not waited for; nothing without a framework or with the
    // server boards off) and the score lists of "Boards.php" (run it, or await it).
    static void PostScore(const std::string& escapedName, int32_t catNum, int32_t score, Action failFunction);
    engine::Routine GetScores(int32_t catNum, std::function<void(const std::vector<std::string>&)> returnFunction,
                              Action failFunction);
    void ShowLeaderboards();
    void LeaderboardsSetup();
    engine::Routine LeaderboardsCall();
    void LeaderboardsGotScores(const std::vector<std::string>& Message);
    void LeaderboardsScoresFailed();
    void LeaderboardsWasPressed(const std::string& Name);
    static void ReportGameServicesAchievement(const AchievementClass& TheAchievement);
    void ShowAchievements();                  // the platform's achievements screen
    static int32_t Completion();              // 1 when every achievement is complete
    void PublishingHighScore(const std::string& BoardAndScore);       // "board+score"
    void PublishingAchievement(const std::string& AchievementAndScore);  // "achievement+percent"

    // ======== Friend codes (services/menus_friends.cpp) ========
    engine::Ref<engine::Text> FriendEnterBoxBody;   // old UI: the entry box's status line
    engine::Ref<engine::Object> FriendAdd;          // old UI: the add button
    engine::Ref<engine::Text> FriendCodeText;       // old UI: the code typed
    engine::Ref<engine::Text> FriendEnterBoxBodyUI, FriendCodeTextUI;  // new UI
    engine::Ref<engine::Button> FriendAddUI;
    void InitializeFriends();
    void FriendsWasPressed(const std::string& Name);
    void EnteringFriendCode();
    void AddFriend();
    void FriendCompleted(const std::vector<std::string>& Message);
    void FriendError();
    void FriendEmailCode();                   // the invitation e-mail with the player's code

private:
    void TraverseFirst(engine::Object* node, float s);
    void TraverseSecondOld(engine::Object* node);
    void TraverseSecondNew(engine::Object* node);
    void RegisterImage(engine::Object* child);
    void FitMenuCamera();
    void HitTestAndGrab(CustomTouch& t);
    void DragScroll(const CustomTouch& t);
    void ClampScroll(engine::Object* scroll, engine::Vec2 limit, bool horizontal) const;
    void SinglePopup(const std::string& TheHead, const std::string& TheText, Action a, float Delay);
    void TwoButtonPopup(const std::string& TheHead, const std::string& TheText, const std::string& Button0,
                        const std::string& Button1, const std::string& Img, Choice c, float Delay);
    void SetPopupTexts(const std::string& TheHead, const std::string& TheText);
    void PlainPopup(const std::string& TheHead, const std::string& TheText);
    void StartLoading(const std::string& TheText);
    engine::Object* RootChild(const std::string& name) const;  // direct child of the menu root
    engine::Ref<Menus> SelfRef();
    bool relayoutOnly_ = false;  // a resolution change places items again, registries stay
    bool loginChanging_ = false;  // the login box is writing its own filtered text
    // What the last layout gave each image (by layout cursor), and the art scale it used: a
    // new layout keeps whatever the game changed since.
    struct LaidOutImage {
        std::string picture;
        engine::Vec2 size{};
    };
    std::vector<LaidOutImage> laidOut_;
    float laidOutScale_ = 0;
};
