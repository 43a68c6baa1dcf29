// Popups and the loading overlay in both menu modes: routing by instance in the old UI,
// callbacks, delays and blocked backgrounds in the new UI.
#include "framework_fixture.h"

#include <functional>

using namespace engine;

namespace {
class PopupTest : public FrameworkTest {
protected:
    void Press(const std::string& name) { Run("press " + name + "\n"); }
    std::string TextOf(const std::string& name) { return Obj(name)->Get<Text>()->text; }
    // New UI: lifts the start-up overlay so taps reach the widgets.
    void ClearOverlay() {
        M().StartRoutine("Fade", M().Fade(0));
        Run("seconds 1.4\n");
    }
};
}  // namespace

TEST_F(PopupTest, OldUiTwoButtonPopupRoutesByInstance) {
    Start(0);
    M().Popup2("Store", "You need more gold for that one", "UnlockNotEnough");
    EXPECT_TRUE(Active("PopupTwo1"));
    EXPECT_FALSE(Active("Popup1"));
    EXPECT_EQ(TextOf("PopupTwo1Text"), "YES");
    EXPECT_EQ(TextOf("PopupTwo2Text"), "NO");
    EXPECT_EQ(TextOf("PopupHeadText"), "STORE");
    EXPECT_EQ(TextOf("PopupText"), "YOU NEED MORE GOLD FOR\n THAT ONE");  // wrapped at 25, upper-cased
    auto sounds = Audio::TakePlayed();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].clip, "Back");
    EXPECT_FLOAT_EQ(sounds[0].volume, 0.3f);

    Press("PopupTwo1");
    EXPECT_EQ(spy->Take(), (std::vector<std::string>{"touched PopupTwo1", "store", "pressed PopupTwo1"}));
    EXPECT_FALSE(Active("Popup"));
    EXPECT_FALSE(Obj("PopupTwo")->activeSelf());
    EXPECT_EQ(Menus::PopupInstance, "UnlockNotEnough");  // kept after closing

    // The second button only closes it; custom labels are upper-cased.
    M().Popup2("Rate", "Rate us?", "Rate", "Sure", "Later");
    EXPECT_EQ(TextOf("PopupTwo1Text"), "SURE");
    EXPECT_EQ(TextOf("PopupTwo2Text"), "LATER");
    Press("PopupTwo2");
    EXPECT_FALSE(Active("Popup"));
    EXPECT_EQ(spy->Take(), (std::vector<std::string>{"touched PopupTwo2", "pressed PopupTwo2"}));
}

TEST_F(PopupTest, OldUiShareKeepsItsHolderOtherTypesHideIt) {
    Start(0);
    M().PopupShare("Share", "Tell your friends", "Share");
    EXPECT_TRUE(Active("PopupShare"));
    EXPECT_EQ(M().PopupType, 3);
    Press("PopupShareTwitter");
    EXPECT_FALSE(Active("Popup"));
    M().Popup1("Done", "All set", "Done", "ok");
    EXPECT_FALSE(Obj("PopupShare")->activeSelf());
    EXPECT_TRUE(Active("Popup1"));
    EXPECT_EQ(TextOf("Popup1Text"), "OK");
    EXPECT_EQ(Menus::PopupInstance, "Done");
    // The plain popup with a head: no button group, instance "".
    M().HidRec("Popup");
    M().Popup("Head", "Body");
    EXPECT_EQ(M().PopupType, 0);
    EXPECT_TRUE(Active("PopupZeroGroup"));
    EXPECT_FALSE(Active("PopupTwo1"));
    EXPECT_EQ(Menus::PopupInstance, "");
    // Not signed in to the game services: the plain popup with the localized "Error" head;
    // the Amazon storefront has no game service to name.
    Menus::RetainedAndroidStorefront = Menus::AndroidStorefronts::Amazon;
    Menus::AndroidStorefrontRead = true;
    M().NotLoggedInToSocialPopup();
    EXPECT_EQ(TextOf("PopupHeadText"), "ERROR");
    EXPECT_EQ(TextOf("PopupText"), "PLEASE LOG IN TO ");
    Menus::RetainedAndroidStorefront = Menus::AndroidStorefronts::Google;
    M().NotLoggedInToSocialPopup();
    EXPECT_EQ(TextOf("PopupText"), "PLEASE LOG IN TO GAME\n SERVICES");
}

TEST_F(PopupTest, OldUiLoadingOverlayPartsAndWheel) {
    Start(0);
    Object* loading = Obj("Loading");
    M().Loading("Finding an opponent");
    EXPECT_TRUE(loading->activeSelf());
    EXPECT_FALSE(loading->FindChild("EXIT")->activeSelf());
    EXPECT_FALSE(loading->FindChild("DARK")->activeSelf());
    EXPECT_EQ(TextOf("LoadingText"), "FINDING AN OPPONENT");
    Run("frames 10\n");
    float a = std::sin(10 / 60.0f * 4) * 0.25f + 0.5f;
    Color wheel = Obj("LoadingWheel")->Get<Image>()->color;
    EXPECT_NEAR(wheel.r, a, 1e-3);
    EXPECT_FLOAT_EQ(wheel.a, 0.5f);
    EXPECT_NEAR(Obj("LoadingText")->Get<Text>()->color.r, a + 0.3f, 1e-3);
    EXPECT_EQ(Obj("LoadingMatchText")->Get<Text>()->color, Obj("LoadingText")->Get<Text>()->color);

    M().LoadingExit("Searching", "vs Kicker");
    EXPECT_TRUE(loading->FindChild("EXIT")->activeSelf());
    EXPECT_EQ(TextOf("LoadingMatchText"), "VS KICKER");
    M().LoadingMatchTextSet("vs Kicker 2");
    EXPECT_EQ(TextOf("LoadingMatchText"), "vs Kicker 2");
    // Its EXIT catcher closes the overlay, and every wheel routine ends with it.
    Press("EXIT");
    EXPECT_FALSE(loading->activeSelf());
    Run("frames 2\n");
    EXPECT_FALSE(M().IsRoutineRunning("CycleWheel"));
    M().LoadingDark("Wait");
    EXPECT_TRUE(loading->FindChild("DARK")->activeSelf());
    EXPECT_FALSE(loading->FindChild("EXIT")->activeSelf());
    EXPECT_EQ(TextOf("LoadingMatchText"), "");
}

TEST_F(PopupTest, NewUiSinglePopupBlocksItsBackgroundForTheDelay) {
    Start(1);
    ClearOverlay();
    int answered = 0;
    M().Popup("Welcome", "Claim your gold", [&] { ++answered; }, 2.0f);
    EXPECT_TRUE(Active("Popup"));
    EXPECT_FALSE(Active("PopupTwo1"));
    EXPECT_EQ(TextOf("PopupHeadText"), "Welcome");  // the new UI keeps the case
    EXPECT_EQ(TextOf("PopupText"), "Claim your gold");
    Run("seconds 1\n");
    Press("Popup");
    EXPECT_EQ(answered, 0);
    EXPECT_TRUE(Active("Popup"));
    Run("seconds 1\n");
    Press("Popup");
    EXPECT_EQ(answered, 1);
    EXPECT_FALSE(Active("Popup"));

    // A development build shows it without the wait.
    Device::SetDevelopmentBuild(true);
    M().Popup("Again", [&] { ++answered; }, 2.0f);
    Press("Popup");
    EXPECT_EQ(answered, 2);
    Device::SetDevelopmentBuild(false);
}

TEST_F(PopupTest, NewUiTwoButtonPopupBroadcastsBeforeTheChoice) {
    Start(1);
    ClearOverlay();
    spy->Take();
    M().Popup("Quit the match?", [&](bool yes) { spy->events.push_back(yes ? "choice yes" : "choice no"); });
    EXPECT_EQ(TextOf("PopupButton1Text"), "YES");
    EXPECT_EQ(TextOf("PopupText"), "Quit the match?");
    EXPECT_FALSE(Active("PopupButtonIcon"));
    Press("Popup");  // the background does not close a two-button popup
    EXPECT_TRUE(Active("Popup"));
    Press("PopupTwo1");
    EXPECT_EQ(spy->Take(), (std::vector<std::string>{"pressed PopupTwo1", "choice yes"}));
    EXPECT_FALSE(Active("Popup"));
    M().Popup("Head", "Body", "Keep", "Drop", "IconGold", [&](bool yes) { spy->events.push_back(yes ? "keep" : "drop"); },
              1.0f);
    EXPECT_TRUE(Active("PopupButtonIcon"));
    EXPECT_EQ(Obj("PopupButtonIcon")->Get<Image>()->picture, "IconGold");
    Press("PopupTwo2");  // its buttons wait for the delay
    EXPECT_TRUE(Active("Popup"));
    Run("seconds 1\n");
    Press("PopupTwo2");
    EXPECT_EQ(spy->Take(), (std::vector<std::string>{"pressed PopupTwo2", "drop"}));
    // The old-UI forms only log in the new UI.
    Log::TakeLines();
    M().Popup1("a", "b", "c", "d");
    M().Popup2("a", "b", "c");
    M().PopupShare("a", "b", "c");
    EXPECT_TRUE(Log::Contains("Popup1() not supported in new UI system"));
    EXPECT_TRUE(Log::Contains("Popup2() not supported in new UI system"));
    EXPECT_TRUE(Log::Contains("PopupShare() not supported in new UI system"));
}

TEST_F(PopupTest, NewUiLoadingOverlayTakesTapsOnlyWhenExitable) {
    Start(1);
    M().Loading("Wait");
    EXPECT_TRUE(Active("Loading"));
    EXPECT_FALSE(Obj("Loading")->Get<Button>()->interactable);
    EXPECT_FALSE(Obj("Loading")->Get<Image>()->enabled);
    EXPECT_EQ(TextOf("LoadingText"), "WAIT");
    M().LoadingExit("Searching");
    EXPECT_TRUE(Obj("Loading")->Get<Button>()->interactable);
    EXPECT_TRUE(Obj("Loading")->Get<Image>()->enabled);
    Run("frames 5\n");
    Color c = Obj("LoadingText")->Get<Text>()->color;
    EXPECT_GT(c.r, 0.5f);  // the pulse has risen from its middle
    EXPECT_EQ(c.g, c.r);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
    M().Hid("Loading");
    Run("frames 1\n");
    EXPECT_FALSE(M().IsRoutineRunning("CycleWheel"));
}

// Every one-answer form that takes no callback still closes on a background tap, once its
// delay has passed.
TEST_F(PopupTest, NewUiPopupsWithoutACallbackCloseOnABackgroundTap) {
    Start(1);
    ClearOverlay();
    struct Form { const char* name; std::function<void(Menus&)> open; float delay; };
    const Form forms[] = {
        {"text", [](Menus& m) { m.Popup("Saved"); }, 0},
        {"head and text", [](Menus& m) { m.Popup("Store", "Saved"); }, 0},
        {"text and delay", [](Menus& m) { m.Popup("Saved", 0.5f); }, 0.5f},
        {"head, text and delay", [](Menus& m) { m.Popup("Store", "Saved", 0.5f); }, 0.5f},
        {"not signed in", [](Menus& m) { m.NotLoggedInToSocialPopup(); }, 0},
    };
    for (const Form& f : forms) {
        f.open(M());
        ASSERT_TRUE(Active("Popup")) << f.name;
        EXPECT_TRUE(static_cast<bool>(Menus::PopupSingleCallback)) << f.name;
        if (f.delay > 0) {
            Press("Popup");
            EXPECT_TRUE(Active("Popup")) << f.name << ": closed during its delay";
            Run("seconds 0.6\n");
        }
        Press("Popup");
        EXPECT_FALSE(Active("Popup")) << f.name;
    }
    // A caller's own "no callback" stays a popup that only the caller closes.
    M().Popup("Wait", Menus::Action{});
    Press("Popup");
    EXPECT_TRUE(Active("Popup"));
}
