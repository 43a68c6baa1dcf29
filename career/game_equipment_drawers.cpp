// The side drawers behind the main screens: the drawer of the screen on show slides out, the
// others slide back; the ticker's store and friends tabs slide out the same way. Positions are
// menu units at the screen (world x over the menu root's scale), as the menu layout places them.
#include <algorithm>
#include <cmath>

#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/time.h"

using namespace engine;

namespace {
// Drawer speed, menu units per second at art scale 1.
constexpr float kDrawerSpeed = 250;
constexpr float kDrawerSeconds = 3;
// The ticker tabs' travel at art scale 1: open is the outer end.
constexpr float kTickerLeftOpen = -169, kTickerLeftClosed = -154;
constexpr float kTickerRightClosed = 153.5f, kTickerRightOpen = 168.5f;
// The screens whose drawer is in the ticker rather than at the side.
constexpr int kStoreDrawer = 7, kFriendsDrawer = 8;

float RootScale() { return Menus::Menu ? Menus::Menu->GuiScale() : 1.0f; }

float MenuX(const Object* o) { return o->transform.position().x / RootScale(); }

void SetMenuX(Object* o, float x) {
    Vec3 p = o->transform.position();
    p.x = x * RootScale();
    o->transform.SetPosition(p);
}

// Moves one drawer by `step` and holds it between two places given in either order.
void Slide(Object* o, float step, float a, float b) {
    if (!o) return;
    SetMenuX(o, std::clamp(MenuX(o) + step, std::min(a, b), std::max(a, b)));
}
}  // namespace

// The first drawer is laid out open and the second closed: those are the two places.
void Game::DrawersStartUp() {
    FindEquipmentElements();
    if (Drawers.size() >= 1 && Drawers[0]) DrawerOpen = int32_t(MenuX(Drawers[0].get()));
    if (Drawers.size() >= 2 && Drawers[1]) DrawerClosed = int32_t(MenuX(Drawers[1].get()));
}

// Opens drawer `Drawer` and closes the others; a number past the drawers closes them all.
void Game::SlideDrawers(int Drawer) {
    StopRoutine("ExecuteDrawers");
    StartRoutine("ExecuteDrawers", ExecuteDrawers(Drawer));
}

// Three seconds of sliding, so every drawer reaches its end from anywhere on its track.
Routine Game::ExecuteDrawers(int Drawer) {
    FindEquipmentElements();
    float elapsed = 0;
    while (elapsed < kDrawerSeconds) {
        const float S = Settings::Scale;
        const float dt = Time::DeltaTime();
        const float step = kDrawerSpeed * S * dt;
        for (size_t i = 0; i < Drawers.size(); ++i)
            Slide(Drawers[i].get(), int(i) == Drawer ? step : -step, float(DrawerClosed), float(DrawerOpen));
        Slide(DrawerTickerLeft.get(), Drawer == kStoreDrawer ? -step : step, kTickerLeftOpen * S, kTickerLeftClosed * S);
        Slide(DrawerTickerRight.get(), Drawer == kFriendsDrawer ? step : -step, kTickerRightClosed * S,
              kTickerRightOpen * S);
        elapsed += dt;
        co_await NextFrame();
    }
}
