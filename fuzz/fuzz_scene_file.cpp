// Scene files: the loader with every engine and game component registered. A scene that
// loads and holds engine components only (no scripts, whose start would reach the game's
// services) also runs a few frames: physics, widgets and effects from its settings.
#include <cstdlib>
#include <memory>

#include "app/demo_kicker.h"
#include "fuzz/fuzz_support.h"
#include "launch/game_components.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("scene_file");
    static bool ready = [] {
        engine::Engine::Init(true, 60);
        RegisterGameComponents();
        RegisterDemoComponents();
        std::atexit([] { engine::Engine::Shutdown(); });  // before the process's globals end
        return true;
    }();
    (void)ready;
    const std::string text = fuzz::Text(data, size);
    std::vector<std::string> errors;
    // An included file is the same text again (the first 16 times), so nesting is exercised too.
    int includes = 0;
    auto read = [&](const std::string&) -> std::optional<std::string> {
        if (++includes > 16) return std::nullopt;
        return text;
    };
    auto scene = engine::LoadSceneFromJson(text, errors, read);
    bool scripts = false;
    if (scene) scene->ForEach([&](engine::Object* o) {
        for (auto& c : o->components()) scripts = scripts || dynamic_cast<engine::Script*>(c.get()) != nullptr;
    });
    scene.reset();
    if (!errors.empty() || scripts) {
        fuzz::ForgetLog();
        return 0;
    }
    if (engine::Engine::LoadSceneFromText(text, "fuzz")) engine::Engine::RunFrames(3);
    engine::Engine::LoadSceneFromText(R"({"objects":[]})", "empty");
    engine::Engine::RunFrames(1);
    fuzz::ForgetLog();
    return 0;
}
