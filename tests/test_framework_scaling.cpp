// Screen scaling of the old-style menus, picture variants, text wrapping, and the device
// values of Settings (scale, suffix, quality, language, device id).
#include "framework_fixture.h"

#include <fstream>

#include "framework/safe_area.h"
#include "launch/app.h"
#include "platform/resources.h"

using namespace engine;

namespace {
// Puts the simulated device into a given screen, language or id and checks the sizes, positions,
// fonts, pictures and settings the framework derives from it. In the fixture tests Start builds
// the scene and fills the static Settings, so device values that start-up reads are set before it.
// Later changes take effect through frames, a direct ResolutionChanged call or a new Settings
// component. The plain tests need no scene and call the static functions directly. Device,
// Settings and App state outlives a single test, which is why several tests put values back at the
// end.
class ScalingTest : public FrameworkTest {};
}  // namespace

TEST_F(ScalingTest, LandscapeFullHdPlacesAnAnchoredImageAndScalesTexts) {
    Start(0, 1920, 1080);
    // The scale is the smaller of long side / 480 and short side / 320: here 1920 / 480 = 4 loses
    // to 1080 / 320 = 3.375.
    EXPECT_FLOAT_EQ(Settings::Scale, 3.375f);
    Object* img = Obj("Anchored");
    // Authored sizes belong to scale 2, so they grow by 3.375 / 2 = 1.6875: 100 x 60 becomes
    // 168.75 x 101.25.
    EXPECT_FLOAT_EQ(img->rect.sizeDelta.x, 168.75f);
    EXPECT_FLOAT_EQ(img->rect.sizeDelta.y, 101.25f);
    float s = M().GuiScale();
    // The anchor keeps the scaled distance to the right edge, not to the centre. At 960 wide the
    // image sits 400 from the centre, 80 short of the edge; at 1920 wide that gives 960 - 80 *
    // 1.6875 = 825.
    EXPECT_FLOAT_EQ(img->transform.position().x, 825 * s);
    EXPECT_NEAR(img->transform.position().y, 0, 1e-4);
    EXPECT_EQ(Obj("Label24")->Get<Text>()->fontSize, 40);  // 40.5 rounds to the even 40
    // The menu camera follows the screen, so touches still land on the scaled buttons.
    Run("press MainStore\n");
    EXPECT_EQ(spy->Take(), (std::vector<std::string>{"touched MainStore", "pressed MainStore"}));
}

TEST_F(ScalingTest, ReferenceScreenKeepsTheAuthoredLayout) {
    Start(0);
    EXPECT_FLOAT_EQ(Settings::Scale, 2);
    float s = M().GuiScale();
    EXPECT_FLOAT_EQ(Obj("Anchored")->transform.position().x, 400 * s);
    EXPECT_FLOAT_EQ(Obj("Badge")->transform.position().x, 420 * s);
    EXPECT_EQ(Obj("Anchored")->rect.sizeDelta, Vec2(100, 60));
    EXPECT_EQ(Obj("Label24")->Get<Text>()->fontSize, 24);
    // EXIT and DARK cover the screen and a little more.
    EXPECT_EQ(Obj("ExitMenu")->FindChild("EXIT")->rect.sizeDelta, Vec2(980, 660));
}

TEST_F(ScalingTest, ResolutionChangeLaysOutAgainFromTheAuthoredLayout) {
    Start(0);
    // A second layout must not register the same objects again, so both counts are compared
    // afterwards.
    size_t buttons = M().Buttons.size(), children = M().Children.size();
    M().StartRoutine("DetectResolutionChanges", M().DetectResolutionChanges());
    Device::SetScreen(1920, 1080, 160);
    Run("frames 2\n");
    EXPECT_FLOAT_EQ(Obj("Anchored")->transform.position().x, 825 * M().GuiScale());
    EXPECT_EQ(Obj("Anchored")->name, "Anchored");
    EXPECT_EQ(M().Buttons.size(), buttons);
    EXPECT_EQ(M().Children.size(), children);
    Run("press PlayExhibition\n");
    EXPECT_EQ(spy->Take().back(), "pressed PlayExhibition");
}

// A screen as large as an int holds: every size and place is still a number that fits, the
// catchers still cover it and a right-anchored image stays right of the centre.
TEST_F(ScalingTest, AHugeScreenIsHeldToWhatFits) {
    Start(0);
    Device::SetScreen(2147483647, 2147483647, 163);
    M().ResolutionChanged();
    Vec2 exit = Obj("ExitMenu")->FindChild("EXIT")->rect.sizeDelta;
    // As a float, 2147483647 rounds up to 2147483648, so that is the size the catcher has to
    // reach.
    EXPECT_GE(exit.x, 2147483647.0f);
    EXPECT_GE(exit.y, 2147483647.0f);
    EXPECT_GT(Obj("Anchored")->transform.position().x, 0);
    EXPECT_GT(Obj("Label24")->Get<Text>()->fontSize, 24);
    // And back to an ordinary screen.
    Device::SetScreen(960, 640, 160);
    M().ResolutionChanged();
    EXPECT_FLOAT_EQ(Obj("Anchored")->transform.position().x, 400 * M().GuiScale());
}

TEST_F(ScalingTest, ImagesWithoutAPictureAreNotDrawnButStillTouchable) {
    Start(0);
    Run("frames 1\n");
    Canvas* own = Obj("Badge")->Get<Canvas>();
    EXPECT_FALSE(own->enabled);  // no "Badge@2x" picture
    Obj("Badge")->Get<Image>()->picture = "Badge";
    Run("frames 1\n");
    EXPECT_TRUE(own->enabled);
    EXPECT_TRUE(Obj("GUI")->Get<Canvas>()->enabled);  // a shared canvas is never switched
}

TEST_F(ScalingTest, PictureLookupTriesLanguageFolderThenVariants) {
    Start(0);
    auto root = dir / "pictures";
    std::filesystem::create_directories(root / "Localization" / "French");
    Resources::AddPictureRoot(root.string());
    // One character of content is enough, because the lookup goes by file name and doesn't decode
    // the picture.
    auto make = [&](const std::string& rel) { std::ofstream(root / (rel + ".png")) << "x"; };
    auto drop = [&](const std::string& rel) { std::filesystem::remove(root / (rel + ".png")); };
    make("Localization/French/Sign0@2x~ipad");
    make("Localization/French/Sign0@2x");
    make("Sign0@2x~ipad");
    make("Sign0@2x");
    Settings::Language = "French";
    Settings::Suffix = "@2x~ipad";
    // Removing the winner after each round lets the next candidate win, which proves the whole
    // order. The language folder outranks the variant: French "@2x" comes before the shared
    // "@2x~ipad".
    for (const char* want : {"Localization/French/Sign0@2x~ipad", "Localization/French/Sign0@2x", "Sign0@2x~ipad",
                             "Sign0@2x"}) {
        EXPECT_EQ(M().FindPicture("Sign0"), want);
        drop(want);
    }
    EXPECT_EQ(M().FindPicture("Sign0"), "");
    // These statics would otherwise carry over into later tests.
    Settings::Language = "English";
    Settings::Suffix = "@2x";
}

TEST(BreakText, WrapsBeforeBlanksOnly) {
    struct Case { const char* in; int len; const char* out; };
    // The line break goes in front of the blank, which stays at the start of the next line. A word
    // longer than the limit is left whole, as the 30 letters at limit 25 show. Length counts
    // characters, not bytes: "élève été" is 9 characters but 13 bytes in UTF-8, and still fits in
    // 10.
    for (Case c : {Case{"abcdefghijabcdefghijabcdefghij", 25, "abcdefghijabcdefghijabcdefghij"},
                   Case{"aaaaaaaaaa bbbbbbbbbb cccccccccc", 25, "aaaaaaaaaa bbbbbbbbbb\n cccccccccc"},
                   Case{"short", 25, "short"},
                   Case{"aa bb cc dd ee", 5, "aa bb\n cc\n dd\n ee"},
                   Case{"élève été à côté de là", 10, "élève été\n à côté\n de là"}}) {
        EXPECT_EQ(Menus::BreakText(c.in, c.len), c.out) << c.in;
    }
    // The two bytes of "ñ" must stay together, so the split is by character too.
    EXPECT_EQ(Menus::VerticalText("añ1"), "a\nñ\n1");
}

TEST(SafeAreaShape, TallPhoneAspectInEitherOrientation) {
    struct Case { int w, h; bool tall; };
    // Long side over short side decides: 2436 / 1125 is about 2.17 and counts as tall, while 1920
    // / 1080 is about 1.78 and does not.
    for (Case c : {Case{1125, 2436, true}, Case{2436, 1125, true}, Case{1080, 1920, false}, Case{768, 1024, false}}) {
        Device::SetScreen(c.w, c.h, 326);
        EXPECT_EQ(::SafeArea::IsiPhoneXAspectRatio(), c.tall) << c.w << "x" << c.h;
        Rect r = ::SafeArea::GetSafeArea();
        // The safe area spans the full width even for the tall phone in landscape.
        EXPECT_EQ(r.width, float(c.w));
    }
}

TEST(SettingsValues, ScaleAndSuffixFollowTheScreen) {
    struct Case { bool portrait; int w, h; float scale; const char* suffix; int suffixInt; };
    bool was = App::IsPortrait;
    // Orientation swaps the sides but not the result. 1024 x 768 is limited by its long side, 1024
    // / 480 = 2.13 against 768 / 320 = 2.4, and anything here above scale 2 takes the "~ipad"
    // suffix.
    for (Case c : {Case{true, 1080, 1920, 3.375f, "@2x~ipad", 4}, Case{true, 768, 1024, 1024 / 480.0f, "@2x~ipad", 4},
                   Case{true, 320, 480, 1, "", 1}, Case{true, 640, 960, 2, "@2x", 2},
                   Case{false, 960, 640, 2, "@2x", 2}, Case{false, 1920, 1080, 3.375f, "@2x~ipad", 4},
                   Case{false, 480, 320, 1, "", 1}, Case{false, 1024, 768, 1024 / 480.0f, "@2x~ipad", 4}}) {
        App::IsPortrait = c.portrait;
        Device::SetScreen(c.w, c.h, 160);
        Settings::GetScale();
        EXPECT_FLOAT_EQ(Settings::Scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(Settings::Suffix, c.suffix) << c.w << "x" << c.h;
        EXPECT_EQ(Settings::SuffixInteger, c.suffixInt);
    }
    App::IsPortrait = was;
}

TEST(SettingsValues, LanguageIsTheDevicesWhenSupported) {
    struct Case { const char* device; bool traditional; const char* want; };
    // An unsupported language falls back to English, and so does Chinese when the traditional flag
    // is set.
    for (Case c : {Case{"German", false, "English"}, Case{"French", false, "French"}, Case{"Spanish", false, "Spanish"},
                   Case{"Chinese", false, "Chinese"}, Case{"Chinese", true, "English"}, Case{"English", false, "English"}}) {
        Settings::Language = "";
        Settings::ChineseTraditional = c.traditional;
        Device::SetSystemLanguage(c.device);
        Settings::SetLanguage();
        EXPECT_EQ(Settings::Language, c.want) << c.device << (c.traditional ? " traditional" : "");
    }
    Settings::ChineseTraditional = false;
    Device::SetSystemLanguage("English");
}

TEST_F(ScalingTest, DeviceSetUpCleansTheIdAndKeepsTheStoredOne) {
    Device::SetId("{ab-12_c.d}-é");
    Start(0);
    // Braces and hyphens are dropped; the underscore, the dot and the accented letter survive.
    EXPECT_EQ(Settings::DeviceID, "ab12_c.dé");
    EXPECT_EQ(Saver::Get("StoredDeviceID"), "ab12_c.dé");
    EXPECT_EQ(Settings::Quality, 5);
    EXPECT_EQ(Settings::DPI, 160);
    // A changed platform id loses to the stored one; a missing density falls back to 163.
    Device::SetId("other-id");
    Device::SetScreen(480, 320, 0);
    // Adding another Settings runs the device set-up again at once, without a frame in between.
    Obj("Camera")->Add<Settings>();
    EXPECT_EQ(Settings::DeviceID, "ab12_c.dé");
    EXPECT_EQ(Settings::DPI, 163);
    // Unlike the id, quality is worked out afresh for the smaller screen.
    EXPECT_EQ(Settings::Quality, 1);
}

TEST_F(ScalingTest, LocalizedMaterialsTakeTheLanguagesPicture) {
    // Must come before Start, which picks the language and localizes materials and texts while
    // loading.
    Device::SetSystemLanguage("French");
    Start(0);
    EXPECT_EQ(Settings::Language, "French");
    auto mat = Engine::ActiveScene()->materials.at("SignMat");
    EXPECT_EQ(mat->texture, "Localization/French/Sign");
    EXPECT_EQ(Obj("PlayLabel")->Get<Text>()->text, "Jouer");
}
