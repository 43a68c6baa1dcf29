// Raw touch events become one phase change per finger per frame.
#include <gtest/gtest.h>

#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/widgets.h"

using namespace engine;

namespace {
// Starts the engine at 60 frames per second with an empty scene, so the touch tests meet no
// widgets, and shuts it down after each test.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log::SetEcho(false);
        Engine::Init(true, 60);
        Engine::LoadSceneFromText(R"({"objects":[]})");
    }
    void TearDown() override { Engine::Shutdown(); }
    // Finds a finger in the current frame's touches, or gives null when it is not on the screen.
    // The pointer belongs to that frame, so the tests look the finger up again after running
    // another.
    static const Touch* Finger(int id) {
        for (auto& t : Input::Touches())
            if (t.fingerId == id) return &t;
        return nullptr;
    }
};
}  // namespace

TEST_F(InputTest, ATapBetweenTwoFramesIsSeenAsBeganThenEnded) {
    Input::QueueDown(3, {10, 20});
    Input::QueueUp(3, {12, 20});
    // Down and up were both queued before this frame, but it reports only the down. The up waits
    // for the next frame, so a quick tap is not lost, and one frame later the finger is gone.
    Engine::RunFrames(1);
    ASSERT_TRUE(Finger(3));
    EXPECT_EQ(Finger(3)->phase, TouchPhase::Began);
    Engine::RunFrames(1);
    ASSERT_TRUE(Finger(3));
    EXPECT_EQ(Finger(3)->phase, TouchPhase::Ended);
    EXPECT_EQ(Finger(3)->position, (Vec2{12, 20}));
    Engine::RunFrames(1);
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, MovesStationaryCancelAndTwoFingers) {
    Input::QueueDown(0, {100, 100});
    Engine::RunFrames(1);
    Input::QueueDown(1, {500, 100});
    Input::QueueMove(0, {100, 130});
    Input::QueueMove(0, {100, 160});  // moves within a frame add up
    Engine::RunFrames(1);
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Finger(0)->phase, TouchPhase::Moved);
    // From y 100 through 130 to 160 the delta is 60, measured from the last frame and not from the
    // last event.
    EXPECT_EQ(Finger(0)->deltaPosition, (Vec2{0, 60}));
    EXPECT_EQ(Finger(1)->phase, TouchPhase::Began);
    Engine::RunFrames(1);
    EXPECT_EQ(Finger(0)->phase, TouchPhase::Stationary);
    Input::QueueCancel(0);
    Engine::RunFrames(1);
    EXPECT_EQ(Finger(0)->phase, TouchPhase::Canceled);
    // Canceling one finger leaves the other alone: finger 1 had no event and stays stationary.
    EXPECT_EQ(Finger(1)->phase, TouchPhase::Stationary);
}

TEST_F(InputTest, WidgetButtonsClickOnPressAndReleaseOverTheSameButton) {
    // Play sits in the middle of its canvas. Blocker is a 50 by 50 image in the corner at the
    // origin, so the point (10, 10) lies inside it.
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({"objects":[
      {"name":"UI","components":[{"type":"Canvas","sortingOrder":0}],"children":[
        {"name":"Play","rect":{"size":[200,100]},"components":[{"type":"Image"},{"type":"Button"}]}]},
      {"name":"Over","components":[{"type":"Canvas","sortingOrder":5}],"children":[
        {"name":"Blocker","rect":{"anchorMin":[0,0],"anchorMax":[0,0],"pivot":[0,0],"size":[50,50]},
         "components":[{"type":"Image"}]}]}]})"));
    int clicks = 0;
    Engine::Find("Play")->Get<Button>()->AddListener([&] { ++clicks; });
    Vec2 centre{Device::ScreenWidth() / 2.0f, Device::ScreenHeight() / 2.0f};
    EXPECT_EQ(UI::WidgetAt(centre), Engine::Find("Play"));
    EXPECT_EQ(UI::WidgetAt({10, 10}), Engine::Find("Blocker"));  // the higher canvas is on top
    // These calls go straight to the widgets, so no frame has to run between them and the check of
    // the count.
    UI::PointerDown(0, centre);
    UI::PointerUp(0, centre);
    UI::PointerDown(0, centre);
    UI::PointerUp(0, {10, 10});  // released elsewhere: no click
    EXPECT_EQ(clicks, 1);
    // A button that is not interactable ignores a full press and release, so the count stays at 1.
    Engine::Find("Play")->Get<Button>()->interactable = false;
    UI::PointerDown(0, centre);
    UI::PointerUp(0, centre);
    EXPECT_EQ(clicks, 1);
}
