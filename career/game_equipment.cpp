// The game's equipment screen: the ball on show with its name and statistic bars, paging
// through the balls, unlocking a locked ball with gold, and the two-press upgrade of a
// category (the first press previews the next grade, the second buys it).
#include <cmath>
#include <string>
#include <type_traits>

#include <fmt/format.h>

#include "career/equipment.h"
#include "career/progress.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/text.h"
#include "platform/unicode.h"

using namespace engine;

namespace {
// Width of a statistic bar per unit of statistic, in menu units at art scale 1.
constexpr float kStatBarUnit = 158.5f;

std::string Up(const std::string& s) { return Unicode::ToUpper(s); }

// A menu item by its (cut) name anywhere under the old-UI root, shown or hidden.
Object* MenuItem(const std::string& name) { return Menus::FindActiveOrInactive(Menus::GUI.get(), name); }

// A reference to the object itself, or to its component of type T.
template <class T>
Ref<T> RefOf(Object* o) {
    if constexpr (std::is_same_v<T, Object>) return o->ref();
    else return o->GetRef<T>();
}

template <class T>
void Find(Ref<T>& field, const std::string& name) {
    if (field) return;
    if (Object* o = MenuItem(name)) field = RefOf<T>(o);
}

// Finds "stem0", "stem1", ... for as long as they exist.
template <class T>
void FindNumbered(std::vector<Ref<T>>& list, const std::string& stem) {
    bool missing = list.empty();
    for (auto& r : list) missing = missing || !r;
    if (!missing) return;
    list.clear();
    for (int i = 0;; ++i) {
        Object* o = MenuItem(stem + std::to_string(i));
        if (!o) break;
        list.push_back(RefOf<T>(o));
    }
}

template <class T>
T* At(const std::vector<Ref<T>>& list, int i) {
    return i >= 0 && size_t(i) < list.size() ? list[size_t(i)].get() : nullptr;
}

void SetShown(Component* c, bool on) {
    if (c) c->object()->SetActive(on);
}

void SetText(Text* t, const std::string& s) {
    if (t) t->text = s;
}

// A whole number of a float statistic, halves to the even neighbour.
std::string Whole(float v) { return fmt::format("{}", static_cast<long long>(std::nearbyint(v))); }

// A float as the game prints numbers: up to seven significant digits, no trailing zeros.
std::string NumberText(float v) { return fmt::format("{:.7g}", v); }

void SetBarWidth(Image* bar, float width) {
    if (bar) bar->object()->rect.sizeDelta.x = width;
}

const std::vector<EquipmentData>& FallbackTable() {
    static const std::vector<EquipmentData> table = DefaultEquipment();
    return table;
}
}  // namespace

// The by-name entries: the unlock's completion, the routines started by name, and the
// calls of the start-up and the button routing.
void Game::AddEquipmentMessages(MessagesOf<Game>& t) {
    t.On("UnlockCompleted", &Game::UnlockCompleted)
        .On("DrawersStartUp", &Game::DrawersStartUp)
        .On("EquipmentStartUp", &Game::EquipmentStartUp)
        .On("EquipmentWasPressed", &Game::EquipmentWasPressed)
        .On("UnlockResponse", &Game::UnlockResponse)
        .On("FlashEquipmentUpgrade", &Game::FlashEquipmentUpgrade)
        .On("ShowEquipment", &Game::ShowEquipment)
        .On("SlideDrawers", &Game::SlideDrawers)
        .On("ExecuteDrawers", &Game::ExecuteDrawers);
}

// The screen's elements are menu items found by name (FindEquipmentElements); nothing to
// bind from the scene file.
void Game::BindEquipment(SceneBinder& b) {}

// The equipment definitions of the data script beside this one.
const std::vector<EquipmentData>& Game::EquipmentTable() const {
    if (Sports* s = object()->Get<Sports>()) return s->Equipment;
    return FallbackTable();
}

// Finds the equipment screen's texts, bars and slots, and the drawers, in the menu tree.
void Game::FindEquipmentElements() {
    if (!Menus::GUI) return;
    Find(EquipmentName, "EquipmentName");
    FindNumbered(EquipmentStatNames, "EquipmentStatName");
    FindNumbered(EquipmentStatValues, "EquipmentStatValue");
    FindNumbered(EquipmentStatUpgradeValues, "EquipmentStatUpgradeValue");
    FindNumbered(EquipmentUpgradeArrows, "EquipmentUpgradeArrow");
    FindNumbered(EquipmentFills, "EquipmentFill");
    FindNumbered(EquipmentUpgradeFills, "EquipmentUpgradeFill");
    FindNumbered(EquipmentUpgrades, "EquipmentUpgrade");
    FindNumbered(EquipmentUpgradeValues, "EquipmentUpgradeValue");
    FindNumbered(EquipmentUpgradeOverlays, "EquipmentUpgradeOverlay");
    FindNumbered(EquipmentUpgradeCoins, "EquipmentUpgradeCoin");
    FindNumbered(EquipmentUpgradeCosts, "EquipmentUpgradeCost");
    FindNumbered(EquipmentUpgradeDarks, "EquipmentUpgradeDark");
    Find(EquipmentUnlock, "EquipmentUnlock");
    Find(EquipmentUnlockCoin, "EquipmentUnlockCoin");
    Find(EquipmentUnlockCost, "EquipmentUnlockCost");
    Find(EquipmentUnlockDrawer, "EquipmentUnlockDrawer");
    FindNumbered(Drawers, "Drawer");
    Find(DrawerTickerLeft, "DrawerTickerLeft");
    Find(DrawerTickerRight, "DrawerTickerRight");
}

// The item in use of every kind, read back at start-up so the match kicks with it. A stored
// item the table lacks, or one never unlocked (an edited file), gives way to the free item 0,
// which is stored back, so every later read of the item in use asks for a ball that exists.
void Game::EquipmentStartUp() {
    const auto& table = EquipmentTable();
    EquipmentVisible.assign(table.size(), 0);
    for (size_t k = 0; k < table.size(); ++k) {
        int32_t item = CurrentEquipment(int(k));
        if (item != 0 && (size_t(item) >= table[k].Items.size() || !ItemUnlocked(int(k), item))) {
            Log::Warning(fmt::format("The stored equipment {} of kind {} is not one the player owns; using 0", item, k));
            item = 0;
        }
        EquipmentVisible[k] = item;
        SetEquipment(int(k), item);
    }
}

float Game::EquipmentStatsCalculate(int Kind, int Item, int Stat) {
    return ::EquipmentStatsCalculate(EquipmentTable(), Kind, Item, Stat);
}

int32_t Game::GetEquipmentUpgradeLevel(int Kind, int Item, int UpgradeCategory) {
    return ::GetEquipmentUpgradeLevel(Kind, Item, UpgradeCategory);
}

// Shows a grade's letter in its colour on a category's grade text.
void Game::SetEquipmentUpgradeLevel(int UpgradeType, int Level) {
    Text* t = At(EquipmentUpgradeValues, UpgradeType);
    if (!t) return;
    t->text = GradeLetter(Level);
    t->color = GradeColor(Level);
}

// Makes an item the one in use; the ball's statistics decide how hard the wind pushes it.
void Game::SetEquipment(int Kind, int Item) {
    SelectEquipment(Kind, Item);
    if (Kind == 0) YourResistance = BallResistance(EquipmentTable(), Item);
}

// Draws the screen for the item on show; an unlocked item becomes the one in use.
void Game::ShowEquipment() {
    FindEquipmentElements();
    const std::vector<EquipmentData>& table = EquipmentTable();
    const int k = EquipmentKind;
    if (k < 0 || size_t(k) >= table.size()) return;
    const EquipmentData& kind = table[size_t(k)];
    if (EquipmentVisible.size() < table.size()) EquipmentVisible.resize(table.size(), 0);
    int32_t& shown = EquipmentVisible[size_t(k)];
    if (kind.Items.empty()) return;
    if (shown < 0 || size_t(shown) >= kind.Items.size()) shown = 0;
    const int n = shown;

    if (k == 0 && Ball) {
        SlideBall("1");
        ChooseBall(true, n);
    }
    SetText(EquipmentName.get(), Up(Sports::Shown(kind.Items[size_t(n)].Name)));

    const float S = Settings::Scale;
    for (size_t i = 0; i < kind.StatNames.size(); ++i) {
        SetText(At(EquipmentStatNames, int(i)), Up(Loc::L(kind.StatNames[i])));
        const float v = EquipmentStatsCalculate(k, n, int(i));
        SetText(At(EquipmentStatValues, int(i)), Whole(v * 1000));
        SetBarWidth(At(EquipmentFills, int(i)), v * kStatBarUnit * S);
    }

    const std::string unlockName = EquipmentUnlockName(k, n);
    const bool unlocked = n == 0 || Unlocked(unlockName);
    if (unlocked) {
        SetShown(EquipmentUnlock.get(), false);
        SetShown(EquipmentUnlockCoin.get(), false);
        SetShown(EquipmentUnlockCost.get(), false);
        SetShown(EquipmentUnlockDrawer.get(), false);
        SetEquipment(k, n);
    } else {
        SetShown(EquipmentUnlock.get(), true);
        SetShown(EquipmentUnlockCoin.get(), true);
        SetShown(EquipmentUnlockCost.get(), true);
        SetText(EquipmentUnlockCost.get(), fmt::format("-{}", UnlockValue(unlockName)));
        SetShown(EquipmentUnlockDrawer.get(), true);
    }

    for (size_t u = 0; u < EquipmentUpgrades.size(); ++u) {
        Image* slot = EquipmentUpgrades[u].get();
        Text* grade = At(EquipmentUpgradeValues, int(u));
        const bool present = u < kind.UpgradeCategories.size() && unlocked;
        SetShown(slot, present);
        SetShown(grade, present);
        if (!present) continue;
        SetEquipmentUpgradeLevel(int(u), GetEquipmentUpgradeLevel(k, n, int(u)));
        if (slot && Menus::Menu) {
            const std::string picture = "Equipment" + kind.UpgradeCategories[u].Name;
            std::string found = Menus::Menu->FindPicture(picture);
            if (found.empty()) Log::Error("Couldn't find texture with name: " + picture);
            else slot->picture = found;
        }
    }
    DeactivateEquipmentUpgrades();
}

// Purchases pay through AddCurrency, so the ticker shows what is left at once.
SpendGold Game::GoldSpender() {
    return [this](int32_t change) { AddCurrency(Curr::Gold, change); };
}

// Receiver of "UnlockCompleted": the bought item is drawn (and so equipped) at once.
void Game::UnlockCompleted(const std::string& Instance) { ShowEquipment(); }

// Ends an upgrade preview: no flashing, no overlay, cost or preview bars.
void Game::DeactivateEquipmentUpgrades() {
    EquipmentUpgradeHighlighted = -1;
    StopRoutine("FlashEquipmentUpgrade");
    for (auto* list : {&EquipmentUpgradeOverlays, &EquipmentUpgradeCoins, &EquipmentUpgradeDarks})
        for (auto& r : *list) SetShown(r.get(), false);
    for (auto& r : EquipmentUpgradeCosts) SetShown(r.get(), false);
    for (auto& r : EquipmentUpgradeArrows) SetShown(r.get(), false);
    for (auto& r : EquipmentStatUpgradeValues) SetShown(r.get(), false);
    for (auto& r : EquipmentUpgradeFills) SetShown(r.get(), false);
}

// Blinks the previewed category's overlay until the preview ends.
Routine Game::FlashEquipmentUpgrade(int UpgradeType) {
    while (true) {
        co_await Wait(0.3f);
        SetShown(At(EquipmentUpgradeOverlays, UpgradeType), false);
        co_await Wait(0.3f);
        SetShown(At(EquipmentUpgradeOverlays, UpgradeType), true);
    }
}

// The equipment buttons of the routing; the number of an upgrade button ends its name.
bool Game::EquipmentWasPressed(const std::string& Name) {
    if (Name == "EquipmentArrowLeft") EquipmentPage(-1);
    else if (Name == "EquipmentArrowRight") EquipmentPage(1);
    else if (Name == "EquipmentUnlock") {
        if (EquipmentVisible.size() <= size_t(EquipmentKind)) EquipmentVisible.resize(size_t(EquipmentKind) + 1, 0);
        UnlockTry(EquipmentUnlockName(EquipmentKind, EquipmentVisible[size_t(EquipmentKind)]));
    } else if (text::StartsWith(Name, "EquipmentUpgrade") && text::ParseInt(Name.substr(16), 0, 99)) {
        EquipmentUpgradePressed(*text::ParseInt(Name.substr(16), 0, 99));
    } else {
        return false;
    }
    return true;
}

// Pages to the previous or next item of the kind, wrapping at both ends.
void Game::EquipmentPage(int step) {
    const auto& table = EquipmentTable();
    const size_t k = size_t(EquipmentKind);
    if (k >= table.size() || table[k].Items.empty()) return;
    if (EquipmentVisible.size() <= k) EquipmentVisible.resize(k + 1, 0);
    const int count = int(table[k].Items.size());
    EquipmentVisible[k] = ((EquipmentVisible[k] + step) % count + count) % count;
    ShowEquipment();
}

// A press on an upgrade category: the first press previews the next grade and its price, a
// second press on the same category buys it.
void Game::EquipmentUpgradePressed(int category) {
    const auto& table = EquipmentTable();
    const int k = EquipmentKind;
    if (k < 0 || size_t(k) >= table.size() || EquipmentVisible.size() <= size_t(k)) return;
    const int n = EquipmentVisible[size_t(k)];
    const Purchase p = EquipmentUpgradePress(table, k, n, category, EquipmentUpgradeHighlighted, GoldSpender());
    switch (p.outcome) {
    case PurchaseOutcome::AlreadyOwned:  // grade "A": nothing more to buy
    case PurchaseOutcome::Bought:
        ShowEquipment();
        return;
    case PurchaseOutcome::NotEnoughGold:
        EquipmentNotEnoughGold();
        return;
    case PurchaseOutcome::Unavailable:
        return;
    case PurchaseOutcome::NeedsConfirm:
        break;
    }
    ShowEquipment();
    EquipmentUpgradeHighlighted = category;
    StartRoutine("FlashEquipmentUpgrade", FlashEquipmentUpgrade(category));
    SetShown(At(EquipmentUpgradeOverlays, category), true);
    SetShown(At(EquipmentUpgradeCoins, category), true);
    SetShown(At(EquipmentUpgradeDarks, category), true);
    Text* cost = At(EquipmentUpgradeCosts, category);
    SetShown(cost, true);
    SetText(cost, fmt::format("-{}", p.price));
    SetEquipmentUpgradeLevel(category, p.grade + 1);

    const UpgradeCategory& cat = table[size_t(k)].UpgradeCategories[size_t(category)];
    const float S = Settings::Scale;
    for (size_t i = 0; i < cat.UpgradeAmount.size(); ++i) {
        const float amount = cat.UpgradeAmount[i];
        if (amount == 0) continue;
        SetShown(At(EquipmentUpgradeArrows, int(i)), true);
        Text* value = At(EquipmentStatUpgradeValues, int(i));
        SetShown(value, true);
        SetText(value, NumberText(amount * 1000));
        Image* fill = At(EquipmentUpgradeFills, int(i));
        SetShown(fill, true);
        Image* bar = At(EquipmentFills, int(i));
        const float barWidth = bar ? bar->object()->rect.sizeDelta.x : 0.0f;
        SetBarWidth(fill, barWidth + amount * kStatBarUnit * S);
    }
}

// The store offer when the gold falls short; its first button opens the store.
void Game::EquipmentNotEnoughGold() {
    if (Menus::Menu) Menus::Menu->Popup2(Loc::L("NotEnough"), Loc::L("GetMoreNow"), "UnlockNotEnough");
}

// First step of an unlock: the store offer when the gold falls short, else the question.
void Game::UnlockTry(const std::string& Instance) {
    const Purchase p = ::UnlockTry(Instance);
    if (p.outcome == PurchaseOutcome::NotEnoughGold) {
        EquipmentNotEnoughGold();
        return;
    }
    if (p.outcome == PurchaseOutcome::AlreadyOwned) {
        ShowEquipment();
        return;
    }
    if (Menus::Menu) Menus::Menu->Popup2(Loc::L("Unlock"), Loc::L("UnlockSure"), Instance);
    StartRoutine("UnlockResponse", UnlockResponse(Instance));
}

// Waits for the answer to the unlock question; its first button buys the item.
Routine Game::UnlockResponse(std::string Instance) {
    co_await NextFrame();
    while (Menus::SelectedButton.empty()) co_await NextFrame();
    if (Menus::SelectedButton != "PopupTwo1") co_return;
    if (UnlockConfirm(Instance, GoldSpender()).outcome != PurchaseOutcome::Bought) co_return;
    object()->SendMessage("UnlockCompleted", Instance, Receiver::Required);
}
