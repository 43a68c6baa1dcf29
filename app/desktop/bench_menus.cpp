#include "app/desktop/bench_menus.h"

#include <fmt/format.h>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/widgets.h"

namespace desktop {
using namespace engine;

namespace {
constexpr int kMenuLayer = 5;
constexpr int kColumns = 5, kRows = 20;  // 100 rows of lists, three pictures and a label each

// A widget object: a rect of `w` × `h` units centred at (x, y) of its parent.
Object* Widget(const std::string& name, Object* parent, float x, float y, float w, float h) {
    Object* o = Engine::CreateObject(name, parent);
    o->layer = kMenuLayer;
    o->hasRect = true;
    o->rect.sizeDelta = {w, h};
    o->transform.localPosition = {x, y, 0};
    return o;
}

Image* Picture(Object* o, const std::string& picture, Color color = {1, 1, 1, 1}) {
    Image* i = o->Add<Image>();
    i->picture = picture;
    i->color = color;
    return i;
}
}  // namespace

bool AddBenchMenus() {
    if (!Engine::ActiveScene()) {
        Log::Error("The menu bench needs a loaded scene");
        return false;
    }
    // Laid out like the game's old menus: a half-scale root holding the menu camera, and one
    // world canvas per menu page (five lists side by side), all drawn by that camera.
    Object* gui = Engine::CreateObject("BenchGUI");
    gui->layer = kMenuLayer;
    gui->transform.localPosition = {0, 500, 0};  // away from the stadium
    gui->transform.localScale = {0.5f, 0.5f, 0.5f};
    Object* camObj = Engine::CreateObject("-BenchGUICamera", gui);
    camObj->transform.localPosition = {0, 0, -40};
    Camera* cam = camObj->Add<Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 100;
    cam->clearDepthOnly = true;
    cam->depth = 1;
    cam->cullingMask = 1 << kMenuLayer;

    const char* icons[] = {"IconCoin", "IconTrophy", "IconBall", "IconFriend", "IconStore", "IconGift", "IconXP"};
    const char* buttons[] = {"ButtonBlue", "ButtonGold", "ButtonGreen", "ButtonRed"};
    int item = 0;
    for (int c = 0; c < kColumns; ++c) {
        Object* page = Engine::CreateObject(fmt::format("Page{}", c), gui);
        page->layer = kMenuLayer;
        page->transform.localPosition = {-284.0f + 142.0f * float(c), -10, 0};
        Canvas* canvas = page->Add<Canvas>();
        canvas->screenSpace = false;
        canvas->cameraName = camObj->name;
        canvas->sortingOrder = 1;
        for (int r = 0; r < kRows; ++r, ++item) {
            // A row picture with an icon, a button and a label on it: 300 pictures and 100
            // texts in all, over most of the screen, with the stadium showing between rows.
            Object* row = Widget(fmt::format("Row{}", item), page, 0, 180.0f - 19.0f * float(r), 136, 16);
            Picture(row, "PanelRow");
            Picture(Widget("Icon", row, -58, 0, 14, 14), icons[item % 7]);
            Picture(Widget("Button", row, 48, 0, 34, 13), buttons[item % 4]);
            Text* t = Widget("Label", row, -6, 0, 80, 16)->Add<Text>();
            t->text = item == 0 ? "Coins 0" : fmt::format("<b>Item</b> {}", item);
            t->fontSize = 12;
            t->alignment = TextAnchor::MiddleLeft;
            t->color = {0.95f, 0.95f, 0.9f, 1};
        }
    }
    return true;
}

void TickBenchMenus(long frame) {
    Object* label = Engine::Find("BenchGUI/Page0/Row0/Label");
    if (Text* t = label ? label->Get<Text>() : nullptr) t->text = fmt::format("Coins {}", frame / 6 * 5);
}

}  // namespace desktop
