// The framework's start-up: the single instance, the overlay and audio it sets up, the
// scene without menus, the once-a-minute backup and the application events.
#include "framework_fixture.h"

using namespace engine;

namespace {
// Starts the framework normally, as a duplicate, or in a bare scene, and checks which objects,
// statics and files result. Most checks read the static members of Menus, which belong to the
// first instance. The backup test depends on simulated time adding up across its Run calls, so its
// steps can't be reordered.
class StartupTest : public FrameworkTest {};
}  // namespace

TEST_F(StartupTest, ASecondFrameworkDestroysItselfAndTouchesNothing) {
    Start(0);
    Menus* first = Menus::Menu;
    size_t settings = Obj("Camera")->GetAll<Settings>().size();
    // A marker value: if the second instance reset the shared statics, "Keep" would be lost.
    Menus::PopupInstance = "Keep";
    Object* copy = Engine::CreateObject("Camera2");
    copy->Add<Menus>();
    EXPECT_TRUE(copy->IsDestroyed());
    EXPECT_EQ(Menus::Menu, first);
    EXPECT_EQ(Menus::PopupInstance, "Keep");
    EXPECT_EQ(Obj("Camera")->GetAll<Settings>().size(), settings);
    EXPECT_EQ(Obj("Fade"), Menus::FadeMenu.get());
}

TEST_F(StartupTest, SceneWithoutMenusGetsTouchTrackingOnly) {
    // The runner is built by hand because this test loads its own scene, holding just a camera
    // with Menus.
    headless::Options o;
    o.assetsDir = QV_TEST_DATA;
    o.dataDir = dir.string();
    runner = std::make_unique<headless::Runner>(o);
    ASSERT_TRUE(Engine::LoadSceneFromText(R"({"objects": [{"name": "Camera", "components": [{"type": "Menus"}]}]})"));
    ASSERT_NE(Menus::Menu, nullptr);
    EXPECT_NE(Obj("Camera")->Get<Settings>(), nullptr);
    EXPECT_EQ(Obj("Fade"), nullptr);
    EXPECT_FALSE(Menus::EffectsSource);
    Input::QueueDown(4, {10, 10});
    Engine::RunFrame(1 / 60.0f);
    // The touch is polled by hand here, after the frame has taken in the queued input.
    Menus::Menu->CheckButtons();
    ASSERT_EQ(Menus::Touches.size(), 1u);
    EXPECT_EQ(Menus::Touches[0].fingerId, 4);
}

TEST_F(StartupTest, BackupEveryMinuteHeldOffAfterAFocusLoss) {
    Start(0);
    auto backup = dir / ("2" + Saver::fileName);
    auto main = dir / Saver::fileName;
    Run("seconds 59.5\n");
    EXPECT_FALSE(std::filesystem::exists(backup));
    // With the file gone, finding it again proves that the pause wrote it.
    std::filesystem::remove(main);
    Run("pause\nresume\n");
    EXPECT_TRUE(std::filesystem::exists(main));  // saved on the focus loss
    EXPECT_EQ(spy->Take(), (std::vector<std::string>{"paused", "resumed"}));
    Run("seconds 1.5\n");  // a minute has passed, but the focus loss holds backups for 2 seconds
    EXPECT_FALSE(std::filesystem::exists(backup));
    // Now 2.1 seconds have passed since the focus loss and 61.6 since the start, so neither
    // condition holds the backup back.
    Run("seconds 0.6\n");
    EXPECT_TRUE(std::filesystem::exists(backup));
}

TEST_F(StartupTest, PaletteAndDefaults) {
    Start(0);
    // The size is asserted first because the checks below index up to 9.
    ASSERT_EQ(M().Colors.size(), 10u);
    EXPECT_EQ(M().Colors[0].Name, "Main");
    EXPECT_EQ(M().Colors[5].Name, "Currency");
    EXPECT_EQ(M().Colors[5].Col, Color(1, 0.8f, 0.27f, 1));
    EXPECT_EQ(M().Colors[9].Name, "Upgrade");
    EXPECT_EQ(M().PopupBreakLength, 25);
    EXPECT_EQ(M().FadeDepth, 300);
    EXPECT_TRUE(Menus::InstanceExists);
    EXPECT_EQ(Menus::GUI.get(), Obj("GUI"));
    EXPECT_FALSE(Menus::NewUI);
}
