// Touch tracking and button dispatch of the old-style menus, driven by fingers through the
// headless runtime's input script.
#include "framework_fixture.h"

#include "platform/widgets.h"

using namespace engine;

namespace {
class TouchTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        Start(0);
    }
    Vec2 At(const std::string& name, Vec2 offset = {}) { return ScreenOf(Obj(name), offset); }
    // A tap: down, one frame, up, one frame.
    void Tap(Vec2 p, int finger = 0) { Run(Down(finger, p) + "frames 1\n" + Up(finger, p) + "frames 1\n"); }
    std::vector<std::string> Pressed() {
        std::vector<std::string> out;
        for (auto& e : spy->Take())
            if (e.rfind("pressed ", 0) == 0) out.push_back(e.substr(8));
        return out;
    }
    using Names = std::vector<std::string>;
};
}  // namespace

TEST_F(TouchTest, HoldHighlightsReleasePressesAndRestores) {
    Image* img = Obj("PlayExhibition")->Get<Image>();
    Text* label = Obj("PlayLabel")->Get<Text>();
    Color before = img->color, labelBefore = label->color;
    Run(Down(0, At("PlayExhibition")) + "frames 1\n");
    EXPECT_EQ(img->color, Color(0.25f, 0.25f, 0.25f, before.a));
    EXPECT_EQ(label->color, Color(0.25f, 0.25f, 0.25f, 0.5f));
    EXPECT_EQ(spy->Take(), Names{"touched PlayExhibition"});
    auto sounds = Audio::TakePlayed();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].clip, "Tap");
    EXPECT_FLOAT_EQ(sounds[0].volume, 0.8f);
    EXPECT_EQ(M().TouchOnMenuButton, 0);

    Run(Up(0, At("PlayExhibition")) + "frames 1\n");
    EXPECT_EQ(spy->Take(), Names{"pressed PlayExhibition"});
    EXPECT_EQ(img->color, before);
    EXPECT_EQ(label->color, labelBefore);
    EXPECT_EQ(M().TouchOnMenuButton, -1);
    EXPECT_EQ(Menus::SelectedButton, "PlayExhibition");
    Run("frames 1\n");
    EXPECT_EQ(Menus::SelectedButton, "");  // cleared by the next poll
}

TEST_F(TouchTest, TouchZoneEnlargesAroundTheDrawnRectangle) {
    // "MainStore B,1.5,1.2" is drawn 100 x 40: its zone reaches 75 across and 24 up from its centre.
    struct Case { Vec2 offset; bool hits; };
    for (Case c : {Case{{74, 0}, true}, Case{{76, 0}, false}, Case{{-74, 0}, true}, Case{{0, 23.5f}, true},
                   Case{{0, -24.5f}, false}, Case{{70, 23}, true}}) {
        Tap(At("MainStore", c.offset));
        EXPECT_EQ(Pressed(), c.hits ? Names{"MainStore"} : Names{}) << c.offset.x << "," << c.offset.y;
    }
    // A plain button's zone is its drawn rectangle, and a marker with one number counts as plain.
    Tap(At("PlayExhibition", {79, 0}));
    Tap(At("PlayExhibition", {81, 0}));
    Tap(At("OneNum", {21, 0}));
    EXPECT_EQ(Pressed(), Names{"PlayExhibition"});
}

TEST_F(TouchTest, HigherCanvasWinsThenEarlierCandidateAndScrollBeatsButton) {
    Tap(At("TopButton"));  // also under "LowButton", whose canvas sorts lower
    Tap(At("TieA"));       // "TieA" and "TieB" share a spot and a canvas: registry order decides
    EXPECT_EQ(Pressed(), (Names{"TopButton", "TieA"}));

    Image* item = Obj("ListItem")->Get<Image>();
    Color before = item->color;
    Run(Down(0, At("ListItem")) + "frames 1\n");
    EXPECT_EQ(M().ActiveScroll.get(), Obj("List"));
    EXPECT_EQ(item->color, before);  // the button under the scroll is not highlighted
    Run(Up(0, At("ListItem")) + "frames 1\n");
    EXPECT_EQ(Pressed(), Names{});
}

TEST_F(TouchTest, SecondFingerNeverReachesButtonsWhileOneIsHeld) {
    Run(Down(0, At("PlayExhibition")) + "frames 1\n" + Down(1, At("MainStore")) + "frames 1\n");
    EXPECT_EQ(poller->untaken, std::vector<int>{1});  // the held finger is taken, the other is the game's
    Run(Up(1, At("MainStore")) + "frames 1\n");
    EXPECT_EQ(Pressed(), Names{});
    Run(Up(0, At("PlayExhibition")) + "frames 1\n");
    EXPECT_EQ(Pressed(), Names{"PlayExhibition"});
}

TEST_F(TouchTest, LiftingElsewhereHidingOrCancellingDeliversNoPress) {
    Image* img = Obj("PlayExhibition")->Get<Image>();
    Color before = img->color;
    // Lifted over another button: that one is told it was "untouched".
    Run(Down(0, At("PlayExhibition")) + "frames 1\n" + Move(0, At("MainStore")) + "frames 1\n" +
        Up(0, At("MainStore")) + "frames 1\n");
    EXPECT_EQ(spy->Take(), (Names{"touched PlayExhibition", "untouched MainStore"}));
    EXPECT_EQ(img->color, before);
    // Hidden while held.
    Run(Down(0, At("PlayExhibition")) + "frames 1\n");
    Obj("PlayExhibition")->SetActive(false);
    Run(Up(0, At("PlayExhibition")) + "frames 1\n");
    Obj("PlayExhibition")->SetActive(true);
    EXPECT_EQ(Pressed(), Names{});
    EXPECT_EQ(img->color, before);
    // Cancelled by the platform.
    Run(Down(0, At("PlayExhibition")) + "frames 1\ncancel 0\nframes 1\n");
    EXPECT_EQ(Pressed(), Names{});
    EXPECT_EQ(img->color, before);
    EXPECT_EQ(M().TouchOnMenuButton, -1);
    Tap(At("PlayExhibition"));
    EXPECT_EQ(Pressed(), Names{"PlayExhibition"});
}

TEST_F(TouchTest, TutorialLetsOnlyTheAllowedButtonThrough) {
    Menus::IsTutorial = true;
    Menus::TutorialAllow = "MainStore";
    Tap(At("PlayExhibition"));
    Tap(At("MainStore"));
    Tap(At("MainStore"));
    EXPECT_EQ(Pressed(), (Names{"MainStore", "MainStore"}));
    EXPECT_EQ(Menus::TutorialState, 2);
    Menus::TutorialAllow = "";
    Tap(At("PlayExhibition"));
    EXPECT_EQ(Pressed(), Names{"PlayExhibition"});
    EXPECT_EQ(Menus::TutorialState, 2);
}

TEST_F(TouchTest, ExitHidesItsMenuAndDarkStaysDarkAndSilent) {
    M().Sho("ExitMenu");
    Image* exit = Obj("ExitMenu")->FindChild("EXIT")->Get<Image>();
    float alpha = exit->color.a;
    Vec2 empty = ScreenOf(Obj("GUI"), {-450, 300});
    Run(Down(0, empty) + "frames 1\n");
    EXPECT_NEAR(exit->color.a, alpha + 0.1f, 1e-6);
    Run(Up(0, empty) + "frames 1\n");
    EXPECT_FALSE(Active("ExitMenu"));
    EXPECT_EQ(Pressed(), Names{});

    M().Sho("DarkMenu");
    Audio::TakePlayed();
    Image* dark = Obj("DarkMenu")->FindChild("DARK")->Get<Image>();
    Color before = dark->color;
    Run(Down(0, empty) + "frames 1\n");
    EXPECT_EQ(dark->color, before);
    EXPECT_TRUE(Audio::TakePlayed().empty());
    Run(Up(0, empty) + "frames 1\n");
    EXPECT_EQ(Pressed(), Names{"DARK"});
}

TEST_F(TouchTest, TouchThatClosesTheKeyboardIsSwallowedForItsWholeLife) {
    M().StartRoutine("KeyboardEntry", M().KeyboardEntry(Obj("Caption")->GetRef<Text>(), 20, &Menus::KeyboardName));
    ASSERT_TRUE(Menus::KeyboardIsOpen());
    Run(Down(0, At("PlayExhibition")) + "frames 1\n");
    EXPECT_FALSE(Menus::KeyboardIsOpen());
    Run(Move(0, At("MainStore")) + "frames 1\n" + Up(0, At("MainStore")) + "frames 1\n");
    EXPECT_EQ(spy->Take(), Names{});
    EXPECT_EQ(M().KeyboardDirtyTouch, -1);
    Tap(At("MainStore"));
    EXPECT_EQ(Pressed(), Names{"MainStore"});
}

TEST_F(TouchTest, NothingAnswersWhileTheScreenDarkens) {
    M().StartRoutine("Fade", M().Fade(1));
    ASSERT_TRUE(M().IsFadingOut);
    Tap(At("PlayExhibition"));
    EXPECT_EQ(Pressed(), Names{});
}

// A button held when the screen starts to darken lets go at once: its colours come back,
// the lift after the fade presses nothing, and the next hold saves the true colours.
TEST_F(TouchTest, AButtonHeldWhenTheScreenDarkensIsLetGo) {
    Image* img = Obj("PlayExhibition")->Get<Image>();
    Text* label = Obj("PlayLabel")->Get<Text>();
    const Color before = img->color, labelBefore = label->color;
    Run(Down(0, At("PlayExhibition")) + "frames 1\n");
    ASSERT_EQ(img->color, Color(0.25f, 0.25f, 0.25f, before.a));
    M().StartRoutine("Fade", M().Fade(1));
    Run("frames 2\n");
    EXPECT_EQ(img->color, before);
    EXPECT_EQ(label->color, labelBefore);
    EXPECT_EQ(M().TouchOnMenuButton, -1);
    M().StartRoutine("Fade", M().Fade(0));
    Run("seconds 3\n" + Up(0, At("PlayExhibition")) + "frames 1\n");
    EXPECT_EQ(Pressed(), Names{});
    Tap(At("PlayExhibition"));
    EXPECT_EQ(Pressed(), Names{"PlayExhibition"});
    EXPECT_EQ(img->color, before);
    EXPECT_EQ(label->color, labelBefore);
}

TEST_F(TouchTest, BackKeyQuitsUnlessThePublishingBuildCapturesIt) {
    Run("back\nframes 1\n");
    EXPECT_TRUE(Device::QuitRequested());
    Device::ResetQuit();
    M().IsPublishingProject = M().PublishingCaptureBackButton = true;
    Run("back\nframes 1\n");
    EXPECT_FALSE(Device::QuitRequested());
    EXPECT_EQ(spy->Take(), Names{"back"});
}

TEST_F(TouchTest, ScrollDragsWithinItsLimitsAndCoasts) {
    Object* list = Obj("List");
    float s = M().GuiScale();
    float x0 = list->transform.position().x;
    Vec2 p = At("List");
    Run(Down(0, p) + "frames 1\n" + Move(0, p + Vec2{-40, 0}) + "frames 1\n");
    EXPECT_NEAR(list->transform.position().x, x0 - 40 * s, 1e-3);
    EXPECT_NEAR(Menus::Inertia, -40.0f / 160 * 3 / s, 1e-4);
    // Pushed back past its start, it stops at the start.
    Run(Move(0, p + Vec2{200, 0}) + "frames 1\n");
    EXPECT_NEAR(list->transform.position().x, x0, 1e-3);
    // Its span of -1 screen lets it travel one screen width to the left, no more.
    Run(Move(0, p + Vec2{-2000, 0}) + "frames 1\n");
    EXPECT_NEAR(list->transform.position().x, x0 - 960 * s, 1e-3);
    Run(Up(0, p + Vec2{-2000, 0}) + "frames 1\n" + "seconds 3\n");
    EXPECT_NEAR(list->transform.position().x, x0 - 960 * s, 1e-3);  // coasting stays inside too
    // A fresh grab starts from rest; a short flick to the right coasts on after the lift.
    Vec2 q = At("List");
    Run(Down(1, q) + "frames 1\n" + Move(1, q + Vec2{60, 0}) + "frames 1\n" + Up(1, q + Vec2{60, 0}) + "frames 1\n");
    float released = list->transform.position().x;
    EXPECT_TRUE(M().IsRoutineRunning("ScrollInertia"));
    Run("seconds 3\n");
    EXPECT_FALSE(M().IsRoutineRunning("ScrollInertia"));
    EXPECT_GT(list->transform.position().x, released);  // it coasted on to the right
    EXPECT_LE(list->transform.position().x, x0 + 1e-3);
    EXPECT_LE(std::fabs(Menus::Inertia), 0.02f);
}

TEST_F(TouchTest, MouseStandsInForAFinger) {
    Vec2 p = At("MainStore");
    Input::QueueMouse(p, true);
    Run("frames 1\n");
    Input::QueueMouse(p, false);
    Run("frames 1\n");
    EXPECT_EQ(Pressed(), Names{"MainStore"});
}

TEST(TouchRecords, TakingATouchSucceedsOnceAndCopiesInTouchesAllNeverTake) {
    Menus::Touches = {{3, {10, 10}, 0, {}, 0, false}, {4, {20, 20}, 3, {}, 0, false}};
    CustomTouch began = Menus::Touches[0], ended = Menus::Touches[1];
    EXPECT_FALSE(Menus::Ended(began));  // wrong phase: not taken
    EXPECT_TRUE(Menus::Began(began));
    EXPECT_FALSE(Menus::Began(began));
    EXPECT_EQ(Menus::Touches[0].fingerId, -1);
    EXPECT_TRUE(Menus::Ended(ended));
    CustomTouch all = ended;
    all.TouchesAllMember = true;
    EXPECT_TRUE(Menus::Ended(all));
    EXPECT_TRUE(Menus::Ended(all));
    Menus::Touches.clear();
}

TEST(TouchRecords, TrimAndBeginsReadTheSelectedName) {
    struct Case { const char* name; int trim; };
    for (Case c : {Case{"SeasonNTeamButton12", 12}, Case{"SeasonNTeamButton3", 3}, Case{"Slot07", 7},
                   Case{"Page9", 9}}) {
        Menus::SelectedButton = c.name;
        EXPECT_EQ(Menus::Trim(), c.trim) << c.name;
    }
    Menus::SelectedButton = "LoginSubmit";
    EXPECT_TRUE(Menus::Begins("Login"));
    Menus::SelectedButton = "Login";
    EXPECT_FALSE(Menus::Begins("Login"));  // strictly longer only
    EXPECT_TRUE(Menus::Begins("Friend", "FriendAdd"));
    EXPECT_FALSE(Menus::Begins("friend", "FriendAdd"));  // ordinal, case-sensitive
    Menus::SelectedButton = "";
}
