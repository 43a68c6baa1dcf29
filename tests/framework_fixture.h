// Shared set-up of the framework tests: the headless runtime over the two test scenes (old
// UI at index 0, new UI at index 1) with the test language files, and a clean process state.
#pragma once
#include <gtest/gtest.h>

#include "game_state.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <unistd.h>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/media.h"

class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = game_state::TestDataFolder("qv-framework-");
        game_state::Reset();
        engine::Device::SetId("test-device");
        engine::Device::ResetQuit();
        engine::Keyboard::Close();
        engine::Audio::TakePlayed();
        engine::Audio::SetMasterVolume(1);
    }
    void TearDown() override {
        runner.reset();
        Menus::ResetForTests();
        Saver::ResetForTests();
        engine::Device::ResetQuit();
        std::filesystem::remove_all(dir);
    }
    // Starts the scene (0 old UI, 1 new UI) on a screen of this size.
    void Start(int scene, int w = 960, int h = 640, const std::string& preamble = "") {
        headless::Options o;
        o.assetsDir = QV_TEST_DATA;
        o.scenes = {"scenes/old_ui.json", "scenes/new_ui.json"};
        o.dataDir = dir.string();
        runner = std::make_unique<headless::Runner>(o);
        Run("screen " + std::to_string(w) + " " + std::to_string(h) + " 160\n" + preamble + "start " +
            std::to_string(scene) + "\n");
        ASSERT_NE(Menus::Menu, nullptr) << engine::Log::Contains("Scene");
        Listen();
    }
    std::string Run(const std::string& script) {
        std::istringstream in(script);
        std::ostringstream out;
        int status = runner->RunScript(in, out);
        EXPECT_EQ(status, 0) << out.str();
        return out.str();
    }
    Menus& M() { return *Menus::Menu; }
    engine::Object* Obj(const std::string& name) { return engine::Engine::FindIncludingInactive(name); }
    bool Active(const std::string& name) {
        engine::Object* o = Obj(name);
        return o && o->activeInHierarchy();
    }
    // Screen point of an old-UI object's pivot, as a finger would touch it.
    engine::Vec2 ScreenOf(engine::Object* o, engine::Vec2 offsetUnits = {}) {
        engine::Vec3 w = o->transform.TransformPoint({offsetUnits.x, offsetUnits.y, 0});
        engine::Vec3 s = M().GUICamera->WorldToScreenPoint(w);
        return {s.x, s.y};
    }
    std::string Down(int f, engine::Vec2 p) { return Line("down", f, p); }
    std::string Move(int f, engine::Vec2 p) { return Line("move", f, p); }
    std::string Up(int f, engine::Vec2 p) { return Line("up", f, p); }
    static std::string Line(const char* cmd, int f, engine::Vec2 p) {
        std::ostringstream s;
        s << cmd << " " << f << " " << p.x << " " << p.y << "\n";
        return s.str();
    }
    // Adds the listening script and the poll to the framework's object.
    void Listen();
    std::filesystem::path dir;
    std::unique_ptr<headless::Runner> runner;
    class MessageSpy* spy = nullptr;
    class ButtonPoller* poller = nullptr;
};

// A script on the framework's object that records the messages the framework sends there.
class MessageSpy : public engine::Script {
public:
    const char* TypeName() const override { return "MessageSpy"; }
    const engine::MessageTable& Messages() const override {
        static const auto table = engine::MessagesOf<MessageSpy>()
                                      .On("ButtonWasPressed", &MessageSpy::Pressed)
                                      .On("ButtonWasTouched", &MessageSpy::Touched)
                                      .On("ButtonWasUntouched", &MessageSpy::Untouched)
                                      .On("InputFieldChanged", &MessageSpy::Field)
                                      .On("SliderChanged", &MessageSpy::SliderMoved)
                                      .On("ShowStore", &MessageSpy::Store)
                                      .On("PublishingBackButton", &MessageSpy::Back)
                                      .On("ApplicationPaused", &MessageSpy::Paused)
                                      .Build();
        return table;
    }
    void Pressed(const std::string& n) { events.push_back("pressed " + n); }
    void Touched(const std::string& n) { events.push_back("touched " + n); }
    void Untouched(const std::string& n) { events.push_back("untouched " + n); }
    void Field(const std::string& n) { events.push_back("field " + n); }
    void SliderMoved(const std::string& n) { events.push_back("slider " + n); }
    void Store() { events.push_back("store"); }
    void Back() { events.push_back("back"); }
    void Paused(bool p) { events.push_back(p ? "paused" : "resumed"); }
    std::vector<std::string> events;
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// Stands in for the game script: polls the framework's buttons at the start of each frame's
// per-frame work, and remembers which touches were left untaken for the game.
class ButtonPoller : public engine::Script {
public:
    const char* TypeName() const override { return "ButtonPoller"; }
    void Update() override {
        if (!Menus::Menu) return;
        Menus::Menu->CheckButtons();
        untaken.clear();
        for (const CustomTouch& t : Menus::Touches)
            if (t.fingerId >= 0) untaken.push_back(t.fingerId);
    }
    std::vector<int> untaken;
};

inline void FrameworkTest::Listen() {
    engine::Object* cam = Obj("Camera");
    spy = cam->Add<MessageSpy>();
    poller = cam->Add<ButtonPoller>();
}
