#include "app/desktop/session.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/demo_kicker.h"
#include "app/desktop/frontend.h"
#include "app/desktop/game_keys.h"
#include "app/desktop/options.h"
#include "career/saver.h"
#include "framework/menus.h"
#include "launch/game_components.h"
#include "platform/ads_sdk.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/resources.h"
#include "platform/script.h"
#include "platform/widgets.h"
#include "services/live_binding.h"

namespace desktop {
using namespace engine;

bool StartGame(const headless::Options& o, bool virtualClock, std::string& error,
               const std::function<void()>& beforeScene) {
    Log::SetEcho(o.echoLog);
    Resources::SetRoot(o.assetsDir);
    Resources::ClearSearchRoots();
    for (auto& d : o.pictureDirs) Resources::AddPictureRoot(d);
    for (auto& d : o.soundDirs) Resources::AddSoundRoot(d);
    if (!o.dataDir.empty()) Device::SetPrivateFilesDir(o.dataDir);
    // Each installation is a player of its own to the game server.
    Device::UseKeptId((std::filesystem::path(Device::PrivateFilesDir()) / "device-id").string(), "pc");
    Http::UseDefaultTransport();
    live::Install();  // the live-match relay beside the server, polled each frame like HTTP
    Engine::Init(virtualClock, 60);
    RegisterGameComponents();
    RegisterDemoComponents();
    // The held mouse button is one of the touches already (input.cpp): the menus' own record
    // of the mouse would count every click twice.
    Menus::UseMouseRecord = false;
    ForgetQuitAnswer();
    WatchResolution();
    WatchOptions();
    Engine::SetSceneList(o.scenes);
    if (beforeScene) beforeScene();
    ApplyStoredOptions();
    if (!Engine::LoadSceneNow(0)) {
        error.clear();
        for (auto& l : Log::TakeLines()) error += l.text + "\n";
        return false;
    }
    return true;
}

void UseAdsSettings(const std::string& settings, bool playerCloses) {
    auto sdk = std::make_unique<DesktopAdsSdk>();
    if (const char* env = std::getenv("QV_ADS_SETTINGS")) sdk->Configure(env);
    sdk->SetHoldAtEnd(playerCloses);
    sdk->Configure(settings);
    Ads::Set(std::move(sdk));
}

void StopGame() {
    Engine::Shutdown();
    live::Uninstall();
    Http::Shutdown();
    Menus::UseMouseRecord = true;
}

bool PlayFrame(Frontend& fe, float dt) {
    // The window's close button asks first, as Escape in the menus does; a quit from the
    // system (a signal, a log-out) does not wait for an answer.
    if (!fe.PumpEvents()) {
        if (fe.quitFromSystem()) return false;
        if (fe.advert().Active()) fe.advert().Dismiss();  // the question goes up in the open
        if (!AskBeforeQuit()) return false;
        fe.CancelQuit();
    }
    if (Device::QuitRequested()) return false;
    Engine::RunFrame(dt);
    fe.UpdateAudio();
    if (Engine::Paused()) return true;  // a minimised game draws nothing
    fe.Draw();
    fe.Present();
    return true;
}

void WatchResolution() {
    // The watch belongs to the menus' object: a new scene's menus get a watch of their own.
    Engine::AddFrameHook("resolution-watch", [watched = Ref<Object>{}](float) mutable {
        Menus* m = Menus::Menu;
        if (!m || m->IsNewUI()) return;
        if (watched && watched.get() == m->object()) return;
        watched = m->object()->ref();
        m->StartRoutine("DetectResolutionChanges", m->DetectResolutionChanges());
    });
}

bool WindowPointOf(const Object* widget, Frontend& fe, int& x, int& y) {
    if (!widget || !widget->activeInHierarchy()) return false;
    Vec2 p;
    Canvas* c = UI::CanvasOf(widget);
    if (c && !c->screenSpace) {
        Camera* cam = c->camera();
        if (!cam) return false;
        Vec3 s = cam->WorldToScreenPoint(widget->transform.position());
        p = {s.x, s.y};
    } else {
        Rect r = UI::ScreenRect(widget);
        p = {r.x + r.width / 2, r.y + r.height / 2};
    }
    int w = 0, h = 0, ww = 0, wh = 0;
    fe.window().DrawableSize(w, h);
    SDL_GetWindowSize(fe.window().sdl(), &ww, &wh);
    if (w <= 0 || h <= 0 || p.x < 0 || p.y < 0 || p.x >= float(w) || p.y >= float(h)) return false;
    x = int(p.x * float(ww) / float(w));
    y = int((float(h) - p.y) * float(wh) / float(h));
    return true;
}

void PushMouseButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x, e.button.y = y;
    SDL_PushEvent(&e);
}

void PushMouseMotion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x, e.motion.y = y;
    SDL_PushEvent(&e);
}

bool ClickWidget(const std::string& name, Frontend& fe, const std::function<void()>& frame) {
    int x = 0, y = 0;
    if (!WindowPointOf(Engine::Find(name), fe, x, y)) return false;
    PushMouseMotion(x, y);
    PushMouseButton(true, x, y);
    frame();
    PushMouseButton(false, x, y);
    frame();
    return true;
}

bool StartSeasonMatch(Frontend& fe, const std::function<void()>& frame, std::string& missing) {
    for (const char* name : {"MainPlay", "PlaySeason", "SeasonNTeamButton3", "SeasonRPlay"}) {
        // Each screen fades in (for up to three seconds) before its button takes a click.
        int x = 0, y = 0;
        for (int i = 0; i < 180 && !WindowPointOf(Engine::Find(name), fe, x, y); ++i) frame();
        for (int i = 0; i < 40; ++i) frame();
        if (!ClickWidget(name, fe, frame)) {
            missing = name;
            return false;
        }
    }
    return true;
}

void PrepareReturningPlayer(const std::string& name) {
    Saver::VerifySaver();
    Saver::Set("ViewedMenuTutorial", true);
    Saver::Set("PlayerName", name);
    Saver::Save();
    Menus::PlayerName = name;
}

}  // namespace desktop
