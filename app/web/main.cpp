// The game in a browser: the page's canvas drawn with WebGL 2 by the desktop's renderer, the
// engine's frame on the browser's animation frames and its real clock, touches, mouse and
// keys from the page, sound through Web Audio. The game starts in the launch scene, as on
// the desktop, once the player's files are in place; the server is the page's own origin.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/demo_kicker.h"
#include "app/desktop/game_keys.h"
#include "app/desktop/renderer.h"
#include "app/web/audio.h"
#include "app/web/page.h"
#include "app/web/storage.h"
#include "framework/menus.h"
#include "launch/game_components.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/resources.h"
#include "platform/script.h"
#include "services/server_url.h"

using namespace engine;

// The page's origin ("https://host:port"), where qv_server serves both the game and its API.
EM_JS(char*, qv_page_origin, (), {
    var s = location.origin || "";
    var size = lengthBytesUTF8(s) + 1;
    var p = _malloc(size);
    stringToUTF8(s, p, size);
    return p;
});

// The browser's language as one of the game's ("English" for any it does not have).
EM_JS(int, qv_page_language, (), {
    var l = (navigator.language || "en").toLowerCase();
    return l.indexOf("es") === 0 ? 1 : l.indexOf("fr") === 0 ? 2 : l.indexOf("zh") === 0 ? 3 : 0;
});

// The page shows its own message (the shell's "qv-status" element) when the game cannot run.
EM_JS(void, qv_page_status, (const char* text), {
    var e = document.getElementById("qv-status");
    if (e) {
        e.textContent = UTF8ToString(text);
        e.style.display = text ? "block" : "none";
    }
});

// Quitting leaves the game's page for the one before it (our own history entry included).
EM_JS(void, qv_page_leave, (), { history.go(-2); });

namespace {
desktop::Renderer g_renderer;
web::Mixer g_mixer;
double g_lastFrame = 0;
int64_t g_drawn = 0;

// Keeps the old-style menus laid out for the canvas: whenever a menu framework starts, its
// resolution watch starts with it (as the desktop's session does for its window).
void WatchResolution() {
    Engine::AddFrameHook("resolution-watch", [watched = Ref<Object>{}](float) mutable {
        Menus* m = Menus::Menu;
        if (!m || m->IsNewUI()) return;
        if (watched && watched.get() == m->object()) return;
        watched = m->object()->ref();
        m->StartRoutine("DetectResolutionChanges", m->DetectResolutionChanges());
    });
}

void Frame() {
    web::Page& page = web::ThePage();
    page.FollowScreen();
    const double now = emscripten_get_now();
    // A long gap (the tab was in the background, a breakpoint) is one ordinary step.
    const float dt = std::clamp(float((now - g_lastFrame) / 1000.0), 0.0f, 0.25f);
    g_lastFrame = now;
    Engine::RunFrame(dt);
    if (Device::QuitRequested()) {
        // The player said yes to the quit question: the page goes back to where it came from.
        Device::ResetQuit();
        desktop::ForgetQuitAnswer();
        qv_page_leave();
    }
    page.SyncKeyboard();
    g_mixer.Update();
    if (Engine::Paused()) return;
    g_renderer.Render(page.width(), page.height());
    ++g_drawn;
}

bool StartGame(std::string& error) {
    Resources::SetRoot("/assets");
    Resources::ClearSearchRoots();
    Resources::AddPictureRoot("/generated/pictures");
    Resources::AddSoundRoot("/generated/sounds");
    Http::UseDefaultTransport();
    Engine::Init(false, 60);
    RegisterGameComponents();
    RegisterDemoComponents();
    // The held mouse button is one of the touches already: the menus' own record of the
    // mouse would count every click twice.
    Menus::UseMouseRecord = false;
    desktop::ForgetQuitAnswer();
    WatchResolution();
    Engine::SetSceneList({"scenes/launch.json", "scenes/game.json"});
    if (!Engine::LoadSceneNow(0)) {
        error = "the game could not start:";
        for (auto& l : Log::TakeLines()) error += " " + l.text;
        return false;
    }
    return true;
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "qv_web: %s\n", why.c_str());
    qv_page_status(why.c_str());
}
}  // namespace

extern "C" {
// Frames drawn so far: the page's tests wait for the first one.
EMSCRIPTEN_KEEPALIVE int qv_frames_drawn() { return int(g_drawn); }
}

int main() {
    char* origin = qv_page_origin();
    if (origin && origin[0] && std::string(origin) != "null") SetDefaultServerRoot(origin);
    std::free(origin);
    static const char* const languages[] = {"English", "Spanish", "French", "Chinese"};
    Device::SetSystemLanguage(languages[std::clamp(qv_page_language(), 0, 3)]);
    Log::SetEcho(true);  // the browser's console
    std::string error;
    web::Page& page = web::ThePage();
    if (!page.Open(error) || !g_renderer.Init(error)) {
        Fail(error);
        return 1;
    }
    // A phone's screen holds millions of pixels: the stadium is drawn at most at 960 x 540's
    // worth (never below half the width and height) and scaled up, the menus and texts at the
    // screen's own. A page asking for fewer pixels ("?scale=") has chosen for itself.
    if (page.renderScale() >= 1) g_renderer.SetPixelBudget(960.0 * 540.0);
    if (!g_mixer.Open()) Log::Warning("No sound: this browser has no Web Audio");
    web::PrepareStorage([] {
        std::string why;
        if (!StartGame(why)) {
            Fail(why);
            return;
        }
        g_lastFrame = emscripten_get_now();
        emscripten_set_main_loop(Frame, 0, false);
    });
    return 0;
}
