// By-name messages between scripts on one object.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/script.h"

using namespace engine;

namespace {
// Shares ButtonWasPressed with GameScript, each writing its own prefix, so a test can tell which
// script's copy ran. Fade is the one handler here with a float parameter, used to check argument
// conversion.
struct Framework : Script {
    const char* TypeName() const override { return "Framework"; }
    std::vector<std::string> got;
    void ButtonWasPressed(const std::string& name) { got.push_back("framework " + name); }
    void Fade(float a) { got.push_back("fade " + std::to_string(a)); }
    // The table is a function-local static: built on the first call and shared by every instance,
    // so it holds member pointers and no per-object state.
    const MessageTable& Messages() const override {
        static const auto t = MessagesOf<Framework>()
                                  .On("ButtonWasPressed", &Framework::ButtonWasPressed)
                                  .On("Fade", &Framework::Fade)
                                  .Build();
        return t;
    }
};
struct GameScript : Script {
    const char* TypeName() const override { return "GameScript"; }
    std::vector<std::string> got;
    int setups = 0;
    void ButtonWasPressed(const std::string& name) { got.push_back("game " + name); }
    void ResetVariables() { got.push_back("reset"); }
    // A coroutine handler: the text is recorded before the first suspension, while setups rises
    // only after the following frame, so the two show how far the routine has got.
    Routine SetupGame(int mode) {
        got.push_back("setup " + std::to_string(mode));
        co_await NextFrame();
        ++setups;
    }
    const MessageTable& Messages() const override {
        static const auto t = MessagesOf<GameScript>()
                                  .On("ButtonWasPressed", &GameScript::ButtonWasPressed)
                                  .On("ResetVariables", &GameScript::ResetVariables)
                                  .On("SetupGame", &GameScript::SetupGame)
                                  .Build();
        return t;
    }
};

class MessageTest : public ::testing::Test {
protected:
    // The log is cleared last, after start-up and scene loading, because the tests count lines and
    // expect an empty log.
    void SetUp() override {
        Log::SetEcho(false);
        Engine::Init(true, 60);
        Engine::LoadSceneFromText(R"({"objects":[{"name":"Camera"}]})");
        cam = Engine::Find("Camera");
        fw = cam->Add<Framework>();
        game = cam->Add<GameScript>();
        Log::Clear();
    }
    void TearDown() override { Engine::Shutdown(); }
    Object* cam;
    Framework* fw;
    GameScript* game;
};
}  // namespace

TEST_F(MessageTest, OneMessageReachesEveryScriptThatHasTheMethod) {
    EXPECT_TRUE(cam->SendMessage("ButtonWasPressed", std::string("PlayExhibition")));
    EXPECT_EQ(fw->got, std::vector<std::string>{"framework PlayExhibition"});
    EXPECT_EQ(game->got, std::vector<std::string>{"game PlayExhibition"});
    EXPECT_TRUE(Log::Lines().empty());
}

// With no script having the method, both sends return false; the receiver option decides only
// whether an error naming the method is logged.
TEST_F(MessageTest, RequiredAndOptionalReceivers) {
    EXPECT_FALSE(cam->SendMessage("NoSuchMethod", {}, Receiver::Optional));
    EXPECT_TRUE(Log::Lines().empty());
    EXPECT_FALSE(cam->SendMessage("NoSuchMethod", {}, Receiver::Required));
    ASSERT_EQ(Log::Lines().size(), 1u);
    EXPECT_EQ(Log::Lines()[0].level, LogLevel::Error);
    EXPECT_NE(Log::Lines()[0].text.find("NoSuchMethod"), std::string::npos);
}

TEST_F(MessageTest, ArgumentsFitOrAreRefusedAndRoutinesStartByName) {
    cam->SendMessage("ResetVariables", 7);  // a method without parameter ignores the argument
    cam->SendMessage("Fade", 1);            // an int serves a float parameter
    // Optional excuses a missing method, not a wrong argument: the mismatch is still logged and
    // Fade does not run, so fw->got keeps one entry.
    cam->SendMessage("Fade", std::string("x"), Receiver::Optional);
    EXPECT_TRUE(Log::Contains("does not take text"));
    EXPECT_EQ(game->got[0], "reset");
    // std::to_string prints a float with six decimals, so the int 1 arrives as "fade 1.000000".
    EXPECT_EQ(fw->got, std::vector<std::string>{"fade 1.000000"});

    EXPECT_TRUE(SendMessageTo("Camera", "SetupGame", -1, Receiver::Optional));
    EXPECT_EQ(game->got.back(), "setup -1");
    // The routine is registered under the message's name and is now suspended at its co_await; one
    // more frame finishes it.
    EXPECT_TRUE(game->IsRoutineRunning("SetupGame"));
    Engine::RunFrames(1);
    EXPECT_EQ(game->setups, 1);
}
