// The menu tree: the name tokens read at start-up, the registries, and showing, hiding and
// fetching menus by name in both menu modes.
#include "framework_fixture.h"

using namespace engine;

namespace {
class TreeTest : public FrameworkTest {};

int IndexOf(const std::vector<Ref<Object>>& list, Object* o) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == o) return int(i);
    return -1;
}
}  // namespace

TEST_F(TreeTest, NameTokensMakeButtonsScrollsAndShortNames) {
    Start(0);
    struct Case { const char* name; const char* full; float zx, zy; };
    for (Case c : {Case{"PlayExhibition", "PlayExhibition B", 1, 1}, Case{"MainStore", "MainStore B,1.5,1.2", 1.5f, 1.2f},
                   Case{"OneNum", "OneNum B,1.5", 1, 1}}) {
        Object* o = Obj(c.name);
        ASSERT_NE(o, nullptr) << c.name;
        int i = IndexOf(M().Buttons, o);
        ASSERT_GE(i, 0) << c.name;
        EXPECT_EQ(M().ButtonsTouchZones[size_t(i)], Vec2(c.zx, c.zy)) << c.name;
        int k = IndexOf(M().MenusObjects, o);
        ASSERT_GE(k, 0);
        EXPECT_EQ(M().OriginalMenuNames[size_t(k)], c.full);
    }
    EXPECT_TRUE(Log::Contains("Button marker \"B,1.5\" of \"OneNum\""));
    // A scroll marker: horizontal, start at its place in menu units, span as written.
    int s = IndexOf(M().Scrolls, Obj("List"));
    ASSERT_GE(s, 0);
    EXPECT_TRUE(M().ScrollsDirection[size_t(s)]);
    EXPECT_EQ(M().ScrollsLimitArray[size_t(s)], Vec2(0, -1));
    // A short scroll marker is no scroll, and says so.
    EXPECT_EQ(IndexOf(M().Scrolls, Obj("ShortScroll")), -1);
    EXPECT_TRUE(Log::Contains("Scroll marker \"S,H\" of \"ShortScroll\""));
    // Containers, images and texts; a button's label is indexed with the button too.
    EXPECT_GE(IndexOf(M().Parents, Obj("Main")), 0);
    EXPECT_EQ(IndexOf(M().Parents, Obj("PlayExhibition")), -1);
    EXPECT_GE(IndexOf(M().Children, Obj("PlayLabel")), 0);
    EXPECT_EQ(IndexOf(M().MenusObjects, Obj("-GUICamera")), -1);
    // A quoted token names the picture; the image keeps token 0 as its name.
    EXPECT_TRUE(Log::Contains("Couldn't find texture with name: ShopPicture"));
    EXPECT_NE(Obj("Shop"), nullptr);
}

TEST_F(TreeTest, ShowingAndHidingByName) {
    Start(0);
    // "ALL" hides every container and leaves single images and texts alone.
    M().Hid("ALL");
    EXPECT_FALSE(Obj("Main")->activeSelf());
    EXPECT_FALSE(Obj("Scroller")->activeSelf());
    EXPECT_TRUE(Obj("Anchored")->activeSelf());
    EXPECT_TRUE(Obj("Label24")->activeSelf());
    M().RestartMenus();
    EXPECT_TRUE(Obj("Main")->activeSelf());
    EXPECT_FALSE(Obj("Popup")->activeSelf());

    // Two containers of one name: Sho shows the first, ShoRec both and their inner containers.
    std::vector<Object*> twins;
    for (Object* c : Obj("GUI")->children())
        if (c->name == "Twin") twins.push_back(c);
    ASSERT_EQ(twins.size(), 2u);
    M().Sho("Twin");
    EXPECT_TRUE(twins[0]->activeSelf());
    EXPECT_FALSE(twins[1]->activeSelf());
    Object* image = twins[1]->FindChild("TwinInner/TwinImage");
    image->SetActive(false);
    M().ShoRec("Twin");
    EXPECT_TRUE(twins[1]->activeSelf());
    EXPECT_TRUE(twins[1]->FindChild("TwinInner")->activeSelf());
    EXPECT_FALSE(image->activeSelf());  // leaves keep their own flags
    M().HidRec("Twin");
    EXPECT_FALSE(twins[0]->activeSelf());
    EXPECT_FALSE(twins[0]->FindChild("TwinInner")->activeSelf());

    // Sho and Hid reach a single image too, by its short name.
    M().Hid("PlayExhibition");
    EXPECT_FALSE(Obj("PlayExhibition")->activeSelf());
    M().Sho("PlayExhibition");
    EXPECT_TRUE(Obj("PlayExhibition")->activeSelf());
    EXPECT_TRUE(M().MenuParentExists("Popup"));
    EXPECT_FALSE(M().MenuParentExists("PlayExhibition"));
}

TEST_F(TreeTest, LookupsPreferVisibleObjectsAndReportMisses) {
    Start(0);
    ASSERT_NE(M().GetText("Caption"), nullptr);
    EXPECT_EQ(M().GetText("Caption")->text, "visible");  // a hidden "Caption" comes first in the tree
    ASSERT_NE(M().GetText("OnlyHidden"), nullptr);
    EXPECT_EQ(M().GetText("OnlyHidden")->text, "only hidden");
    EXPECT_EQ(M().GetTexture("Caption"), nullptr);  // a text, not an image
    EXPECT_EQ(M().GetTexture("PlayExhibition")->object(), Obj("PlayExhibition"));
    EXPECT_EQ(M().GetTransform("Main"), Obj("Main"));  // containers as the last resort
    Log::TakeLines();
    EXPECT_EQ(M().GetText("Nothing"), nullptr);
    auto lines = Log::TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LogLevel::Info);
    EXPECT_EQ(lines[0].text, "Nothing not found");
    EXPECT_EQ(Menus::FindActiveOrInactive(Obj("GUI"), "PopupTwo1Text"), Obj("PopupTwo1Text"));
}

TEST_F(TreeTest, RestartReportsDestroyedItemsAndGoesOn) {
    Start(0);
    Obj("Main")->SetActive(false);
    Obj("DarkMenu")->Destroy();
    M().RestartMenus();
    EXPECT_TRUE(Obj("Main")->activeSelf());
    EXPECT_TRUE(Log::Contains("Missing menu item. Last one was: UnderExit"));  // the item just before it
    EXPECT_FALSE(Obj("Popup")->activeSelf());
}

TEST_F(TreeTest, InlineKeysAreLocalizedAtIndexing) {
    Start(0);
    EXPECT_EQ(Obj("Title")->Get<Text>()->text, "Play now");
    EXPECT_EQ(Obj("TitleCaps")->Get<Text>()->text, "PLAY NOW");
    EXPECT_EQ(Obj("PlayLabel")->Get<Text>()->text, "Play");
}

TEST_F(TreeTest, NewUiFindsMenusAtAnyDepthAndRefusesOldUiCalls) {
    Start(1);
    M().Sho("Nested");
    EXPECT_TRUE(Active("Nested"));
    M().Hid("Nested");
    EXPECT_FALSE(Obj("Nested")->activeSelf());
    EXPECT_TRUE(M().MenuParentExists("Deep"));
    EXPECT_FALSE(M().MenuParentExists("Nested"));
    Log::TakeLines();
    M().ShoRec("Deep");
    M().HidRec("Deep");
    EXPECT_EQ(M().GetText("PlayLabel"), nullptr);
    auto lines = Log::TakeLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "ShoRec() not supported in new UI");
    EXPECT_EQ(lines[1].text, "HidRec() not supported in New UI");
    EXPECT_EQ(lines[2].text, "Get() isn't supported by our new UI");
    EXPECT_EQ(lines[3].text, "PlayLabel not found");
    EXPECT_EQ(Obj("PlayLabel")->Get<Text>()->text, "Play");
    M().HideRootParents();
    for (Object* c : Obj("UI")->children()) {
        if (c->name != "Fade") {
            EXPECT_FALSE(c->activeSelf()) << c->name;
        }
    }
}
