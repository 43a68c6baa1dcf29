/*
 * Runs the launch scene as a chain of routines: Start begins Launch, which awaits its slower steps
 * in turn while the logo animation and the bar's pulse run beside it. The two sides meet in shared
 * fields: the fill creeps only once DataConsentMenu is set and hidden, and sceneLoading_ hands the
 * fill's width from AnimateLoadingBar to LoadGameScene. Picture sizes are written in reference
 * units and turned into pixels by GameSplashScaling.unitPixels, so HandleSplashImages sets that
 * scale before it makes an image. The waits for sign-in and adverts are bounded by frame time, so
 * neither can hold the launch for good.
 */
#include "launch/splash.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "platform/engine.h"
#include "platform/game_services.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/widgets.h"
#include "services/remotes.h"

using namespace engine;

const MessageTable& Splash::Messages() const {
    static const auto table = MessagesOf<Splash>()
                                  .On("ChoosePlayOffline", &Splash::ChoosePlayOffline)
                                  .On("ChooseReCheckConnection", &Splash::ChooseReCheckConnection)
                                  .Build();
    return table;
}

void Splash::Bind(SceneBinder& b) {
    b.Setting("QualityForAniso", QualityForAniso);
    b.Setting("QualityForAA2", QualityForAA2);
    b.Setting("QualityForAA4", QualityForAA4);
    b.Setting("WaitForXcodeStart", WaitForXcodeStart);
    b.Setting("LoadingBarColor", LoadingBarColor);
    b.Setting("LoadingBarFillColor", LoadingBarFillColor);
    b.Setting("LoadingBarWidth", LoadingBarWidth);
    b.Setting("GameCenterWaitTime", GameCenterWaitTime);
    b.Setting("DebugDataConsent", DebugDataConsent);
    b.Setting("RequireInternetCheckIn", RequireInternetCheckIn);
    b.Setting("AllowOfflinePlay", AllowOfflinePlay);
    b.Setting("DebugAds", DebugAds);
    b.Setting("DataConsentLookupURL", DataConsentLookupURL);
    b.Setting("PrivacyPolicyURL", PrivacyPolicyURL);
}

// The flag is class-wide and InitializeQualitySettings only clears it, so one test's low quality
// level would carry over to the next without this.
void Splash::ResetForTests() { AnisotropicFiltering = true; }

void Splash::Start() { StartRoutine("Start", Launch()); }

// The launch order. Each step that is awaited finishes before the next one; the others run
// alongside.
Routine Splash::Launch() {
    object()->Add<Settings>();
    // A Remote that already exists is kept, so running the launch scene again makes no second one
    // and starts no second check here.
    if (!Menus::Remote) {
        // The unlock check runs as a routine of this script: an answer that arrives after the
        // game scene replaced this one is never handled.
        Object* holder = Engine::CreateObject("Remote");
        // Without this the load of the game scene would take the holder away, and Menus::Remote
        // with it.
        Engine::DontDestroyOnLoad(holder);
        Remotes* remotes = holder->Add<Remotes>();
        Menus::Remote = holder->GetRef<Remotes>();
        StartRoutine("CheckUnlocks", remotes->CheckUnlocks());
    }
    StartRoutine("HandleSplashImages", HandleSplashImages());
    InitializeQualitySettings();
    Settings::InitializeTarvolinSDK();
    // Leaves the logo animation its time: its counter needs 1 / 0.33, about 3.03 seconds, to
    // finish.
    co_await Wait(3);
    // Awaited so that a choice made on the consent screen is stored before StartAds runs.
    co_await StartRoutine("InitializeDataConsent", InitializeDataConsent());
    StartAds();
    Menus::InitializeAchievements();
    // Has to come before InitializeServerCheck, which labels its popup through Loc::L.
    Loc::LoadResource();
    co_await StartRoutine("InitializeGameCenter", InitializeGameCenter(GameCenterWaitTime));
    co_await StartRoutine("InitializeServerCheck", InitializeServerCheck());
    co_await StartRoutine("WaitForAds", WaitForAds());
    StartRoutine("LoadGameScene", LoadGameScene());
}

namespace {

// One image of the game splash: `size` and `position` in reference units.
Image* SplashImage(Object* canvas, const char* name, Vec2 size, Vec2 anchor, Vec2 pivot, Vec2 position,
                   const char* picture, float unit) {
    Object* o = Engine::CreateObject(name, canvas);
    o->layer = 5;
    o->hasRect = true;
    // With both anchors on one point the rect does not stretch with its parent, so sizeDelta is
    // the full size. ApplyFillWidth and FillWidthUnits rely on that.
    o->rect.anchorMin = o->rect.anchorMax = anchor;
    o->rect.pivot = pivot;
    o->rect.sizeDelta = {size.x * unit, size.y * unit};
    o->rect.anchoredPosition = {position.x * unit, position.y * unit};
    Image* image = o->Add<Image>();
    image->picture = picture;
    image->raycastTarget = false;
    return image;
}

}  // namespace

// The splash canvas behind our maker's screen, and the maker's logo animation (about 3 seconds).
Routine Splash::HandleSplashImages() {
    // At least 1 pixel, so that unitPixels, by which FillWidthUnits divides, can never be 0.
    const float width = float(std::max(Engine::ScreenWidth(), 1));
    const float height = float(std::max(Engine::ScreenHeight(), 1));
    const bool portrait = height > width;

    Object* maker = Engine::FindIncludingInactive("TarvolinSplashUI");
    if (maker) {
        TarvolinSplash = maker->ref();
        maker->SetActive(true);
    }
    // The long side of the screen maps to 2436 units.
    TarvolinScaling.reference = portrait ? Vec2{2, 2436} : Vec2{2436, 2};
    TarvolinScaling.matchHeight = portrait;
    TarvolinScaling.unitPixels = std::max(width, height) / 2436.0f;

    Object* ui = Engine::CreateObject("GameSplashUI");
    ui->layer = 5;
    auto* canvas = ui->Add<Canvas>();
    canvas->sortingOrder = -1;  // behind the maker's screen
    canvas->screenSpace = true;
    GameSplashScaling.reference = {1000, 1000};
    GameSplashScaling.matchHeight = portrait;
    // The long side maps to 1000 units. On a 1920 x 1080 screen a unit is 1.92 pixels, so the
    // square splash picture is 1920 pixels each way and overhangs the height by 420 at top and
    // bottom.
    GameSplashScaling.unitPixels = (portrait ? height : width) / 1000.0f;
    GameSplash = ui->ref();
    const float unit = GameSplashScaling.unitPixels;
    SplashImage(ui, "Splash", GameSplashScaling.reference, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, "Splash@4x", unit);
    Image* bar = SplashImage(ui, "LoadingBar", {369, 25.5f}, {0.5f, 0}, {0.5f, 0.5f}, {0, 24},
                             "SplashLoadingBar@2x~ipad", unit);
    // The pivot is on the left edge, so a wider fill grows to the right only. It starts at -174,
    // which is 10.5 units inside the bar's left edge at -184.5.
    Image* fill = SplashImage(ui, "LoadingBarFill", {3, 3}, {0.5f, 0}, {0, 0.5f}, {-174, 24},
                              "SplashLoadingBarFill@2x~ipad", unit);
    LoadingBar = bar->object()->GetRef<Image>();
    LoadingBarFill = fill->object()->GetRef<Image>();
    // Both images start invisible; AnimateLoadingBar fades them in.
    bar->color.a = 0;
    fill->color.a = 0;
    StartRoutine("AnimateLoadingBar", AnimateLoadingBar());

    // Held by reference: any of them may be gone by a later frame.
    Object* found = maker ? maker->FindChild("Background") : nullptr;
    const Ref<Object> background = found ? found->ref() : Ref<Object>{};
    Object* foundLogo = found ? found->FindChild("Logo") : nullptr;
    const Ref<Object> logo = foundLogo ? foundLogo->ref() : Ref<Object>{};
    const Ref<CanvasGroup> fade = found ? found->GetRef<CanvasGroup>() : Ref<CanvasGroup>{};
    if (background) background->SetActive(true);
    const Ref<Object> uiRef = ui->ref();
    const Ref<Object> makerRef = maker ? maker->ref() : Ref<Object>{};
    float f = 0;
    for (int frame = 1;; ++frame) {
        if (background) background->transform.localScale = Vec3{1, 1, 1} * (1 + 0.04f * f);
        if (logo) logo->transform.localScale = Vec3{1, 1, 1} * (1 + 0.09f * f);
        // Opaque until f is 0.9, then gone over the last tenth: f = 0.95 gives an alpha of 0.5.
        if (fade) fade->alpha = f < 0.9f ? 1.0f : std::clamp(1 - (f - 0.9f) * 10, 0.0f, 1.0f);
        if (uiRef && frame == 2) uiRef->SetActive(false);
        if (uiRef && frame == 3) uiRef->SetActive(true);
        co_await NextFrame();
        f += 0.33f * Time::DeltaTime();
        if (f >= 1) {
            if (makerRef) makerRef->SetActive(false);
            co_return;
        }
    }
}

void Splash::ApplyFillWidth(float units) {
    if (!LoadingBarFill) return;
    LoadingBarFill->object()->rect.sizeDelta.x = units * GameSplashScaling.unitPixels;
}

// Undoes the scaling of ApplyFillWidth; 0 once the image is gone.
float Splash::FillWidthUnits() const {
    if (!LoadingBarFill) return 0;
    return LoadingBarFill->object()->rect.sizeDelta.x / GameSplashScaling.unitPixels;
}

// Pulses the bar and lets the fill creep while nothing holds the launch (the consent screen
// exists and is hidden).
Routine Splash::AnimateLoadingBar() {
    for (;;) {
        const float dt = Time::DeltaTime();
        // Full after one second at 0.4, which the colours below double to 0.8.
        alpha_ = std::clamp(alpha_ + 0.4f * dt, 0.0f, 0.4f);
        cycle_ += 3 * dt;
        // The cosine's -1 to 1 becomes 0.25 to 0.75, so the doubled factor swings the bar between
        // 0.5 and 1.5 times its colour, about once every 2.1 seconds.
        const float p = (std::cos(cycle_) + 1) * 0.25f + 0.25f;
        // The reference is empty until InitializeDataConsent finds the screen, so the fill stands
        // still before that as well as while the player is choosing. From 0 the creep takes 16
        // seconds to reach 80.
        if (DataConsentMenu && !DataConsentMenu->activeSelf())
            LoadingBarWidth = std::clamp(LoadingBarWidth + 5 * dt, 0.0f, 80.0f);
        // Once the scene load has begun LoadGameScene sets the width, and writing it here too
        // would pull the fill back each frame.
        if (!sceneLoading_) ApplyFillWidth(0.75f * LoadingBarWidth);
        if (LoadingBar)
            LoadingBar->color = {2 * p * LoadingBarColor.r, 2 * p * LoadingBarColor.g, 2 * p * LoadingBarColor.b,
                                 2 * alpha_};
        if (LoadingBarFill)
            LoadingBarFill->color = {2 * LoadingBarFillColor.r, 2 * LoadingBarFillColor.g, 2 * LoadingBarFillColor.b,
                                     2 * alpha_};
        co_await NextFrame();
    }
}

// A level equal to QualityForAniso keeps the filtering; with the default of 3, levels below 3 lose
// it.
void Splash::InitializeQualitySettings() {
    if (Settings::Quality < QualityForAniso) AnisotropicFiltering = false;
}

// The framework's advertising start-up runs as a routine of this script; the SDK's
// initialisation callback raises the framework's flag.
void Splash::StartAds() {
    // Copied before the start-up routine is made, so that the routine finds the switch already
    // set.
    Menus::DebugAds = DebugAds;
    StartRoutine("InitializeAds", Menus::InitializeAds());
}

bool Splash::AdsReady() { return Menus::AdSDKInitialized; }

// The game-service sign-in, given at most `waitSeconds` of frame time.
Routine Splash::InitializeGameCenter(int32_t waitSeconds) {
    // Shared with the callback, because the answer may come after the wait has run out and this
    // routine's locals are gone.
    auto done = std::make_shared<bool>(false);
    // The result is ignored: a failed sign-in ends the wait just as a successful one does.
    GameServicesHost::Get().Authenticate([done](const ServiceResult&) { *done = true; });
    float waited = 0;
    while (!*done && waited < float(waitSeconds)) {
        co_await NextFrame();
        waited += Time::DeltaTime();
    }
}

// At most 6 seconds of frame time for the advertising SDK to come up.
Routine Splash::WaitForAds() {
    // Counts only the time spent here. The SDK has been starting since StartAds, so after a slow
    // sign-in there may be nothing left to wait for.
    float waited = 0;
    while (!AdsReady() && waited < 6) {
        co_await NextFrame();
        waited += Time::DeltaTime();
    }
    if (AdsReady() && Menus::DebugAds) Log::Info("Ads initialized during splash");
    Menus::AndroidStorefront();
}

// The game scene, loaded in the background while the fill follows the load.
Routine Splash::LoadGameScene() {
    co_await Wait(0.25);
    const std::shared_ptr<SceneLoad> load = Engine::LoadSceneAsync(1);
    // From here AnimateLoadingBar still pulses the colours but leaves the width alone.
    sceneLoading_ = true;
    float counter = 0;
    while (!load->isDone) {
        counter += 0.75f * Time::DeltaTime();
        // Goes from the crept width towards 464 with the load, and counter adds 0.75 a second so
        // that the fill moves even while progress stalls. With a width of 80, progress 0.5 and 2
        // seconds gone: 80 + 192 + 1.5 = 273.5, drawn as about 205 units. The cap of 432 is drawn
        // as 324.
        const float w = std::clamp(LoadingBarWidth + (464 - LoadingBarWidth) * load->progress + counter, 0.0f, 432.0f);
        ApplyFillWidth(0.75f * w);
        co_await NextFrame();
    }
}
