#include "career/equipment.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "career/progress.h"
#include "career/saver.h"
#include "launch/app.h"
#include "platform/log.h"
#include "platform/text.h"

// The ball table. Statistic 0 ("BallStability") and statistic 1 ("BallControl") both keep
// the wind off the ball: in a match the wind pushes the player's ball by
//     resistance = (stat 0 + stat 1) x -0.35 + 1,
// so every 0.1 of statistics takes 0.035 off the push. We aimed for:
//   - the free ball at 0.70: a new player feels the wind clearly (the simulated opponents
//     kick with 0.5), yet a strong crosswind is still playable;
//   - each dearer ball one clear step better (0.04 to 0.06 less push) than the one before;
//   - the last ball with every category at grade "A" at about 0.35, the factor the match
//     uses before any ball is set, and never below 0.3, so wind always matters;
//   - no statistic above 1, so the screen's statistic bars (158.5 points at 1) never overflow.
// Full upgrades of a ball (three grades in three categories) add 0.165 to each statistic,
// 0.1155 off the push: about two balls' worth, so upgrading a cheap ball competes with
// unlocking the next one. Laces add stability, Grip adds control, Core a little of both and
// costs more. The last ball is always drawn with the special texture.
std::vector<EquipmentData> DefaultEquipment() {
    EquipmentData balls;
    balls.Kind = "Ball";
    balls.StatNames = {"BallStability", "BallControl"};
    balls.UpgradeCategories = {
        {"Laces", {0.04f, 0.0f}, 150},
        {"Grip", {0.0f, 0.04f}, 150},
        {"Core", {0.015f, 0.015f}, 250},
    };
    balls.Items = {
        {"Rookie", {0.43f, 0.43f}, "Ball0"},       // 0.699
        {"Sidewinder", {0.52f, 0.48f}, "Ball1"},   // 0.650
        {"Blue Streak", {0.56f, 0.56f}, "Ball2"},  // 0.608
        {"Thunderhead", {0.64f, 0.60f}, "Ball3"},  // 0.566
        {"Night Comet", {0.70f, 0.68f}, "Ball4"},  // 0.517
        {"Gold Rush", {0.78f, 0.76f}, "BallGalaxy"},  // 0.461; 0.346 at "A" everywhere
    };
    return {balls};
}

// ---- save keys ----

std::string CurrentEquipmentKey(int kind) { return fmt::format("CurrentEquipment{}", kind); }

std::string UpgradeLevelKey(int kind, int item, int category) {
    return fmt::format("UpgradeLevel{}_{}_{}", kind, item, category);
}

std::string EquipmentUnlockName(int kind, int item) { return fmt::format("Equipment{}_{}", kind, item); }

// ---- items in use and grades ----

// The item in use of a kind, as stored; the screen's start-up holds it to the kind's items.
int32_t CurrentEquipment(int kind) { return Saver::GetIntIn(CurrentEquipmentKey(kind), 0, kMaxItems - 1); }

// The grade bought for one item in one category, held to the grades there are: an edited
// grade must neither make a price nor index a letter it has none for.
int32_t GetEquipmentUpgradeLevel(int kind, int item, int category) {
    return Saver::GetIntIn(UpgradeLevelKey(kind, item, category), 0, kMaxUpgradeGrade);
}

// Records a grade; the caller saves.
void StoreEquipmentUpgradeLevel(int kind, int item, int category, int32_t level) {
    Saver::Set(UpgradeLevelKey(kind, item, category), level);
}

// Makes an item the one in use and saves at once, as the player expects the choice to stay.
void SelectEquipment(int kind, int item) {
    Saver::Set(CurrentEquipmentKey(kind), int32_t(item));
    Saver::Save();
}

// ---- statistics ----

namespace {
const EquipmentData* KindOf(const std::vector<EquipmentData>& equipment, int kind) {
    return kind >= 0 && size_t(kind) < equipment.size() ? &equipment[size_t(kind)] : nullptr;
}
}  // namespace

// An item's statistic with the grades bought for it.
float EquipmentStatsCalculate(const std::vector<EquipmentData>& equipment, int kind, int item, int stat) {
    const EquipmentData* k = KindOf(equipment, kind);
    if (!k || item < 0 || size_t(item) >= k->Items.size() || stat < 0) return 0.0f;
    const Item& it = k->Items[size_t(item)];
    float v = size_t(stat) < it.BaseStats.size() ? it.BaseStats[size_t(stat)] : 0.0f;
    for (size_t c = 0; c < k->UpgradeCategories.size(); ++c) {
        const auto& amounts = k->UpgradeCategories[c].UpgradeAmount;
        if (size_t(stat) >= amounts.size()) continue;
        v += float(GetEquipmentUpgradeLevel(kind, item, int(c))) * amounts[size_t(stat)];
    }
    return v;
}

// The wind factor the match uses for the player's ball.
float BallResistance(const std::vector<EquipmentData>& equipment, int item) {
    const float sum = EquipmentStatsCalculate(equipment, 0, item, 0) + EquipmentStatsCalculate(equipment, 0, item, 1);
    return sum * -0.5f * 0.7f + 1.0f;
}

// ---- grades on screen ----

const char* GradeLetter(int grade) {
    static const char* const kLetters[] = {"D", "C", "B", "A"};
    return grade >= 0 && grade <= kMaxUpgradeGrade ? kLetters[grade] : "";
}

engine::Color GradeColor(int grade) {
    static const engine::Color kColors[] = {{1, 0, 0, 1}, {1, 0.5f, 0, 1}, {0.5f, 1, 0, 1}, {0, 1, 0, 1}};
    return grade >= 0 && grade <= kMaxUpgradeGrade ? kColors[grade] : engine::Color{0, 0, 0, 0};
}

// ---- prices ----

// The price of the next grade; the power term grows with both the item and the grade. Item
// and grade are held to what a table can hold, so the price is always a sound whole number.
int32_t EquipmentUpgradePrice(int item, int grade, int32_t costScale) {
    item = std::clamp(item, 0, kMaxItems - 1);
    grade = std::clamp(grade, 0, kMaxUpgradeGrade);
    const float power = std::pow(float(item + 2), 1.6f) * std::pow(float(grade + 3), 1.6f);
    const int64_t scaled = (int64_t(costScale) * (item + 1)) / 2;
    return engine::text::ToInt(power + float(scaled), 0, std::numeric_limits<int32_t>::max());
}

// ---- unlocks ----

namespace {
const UnlockClass* FindUnlock(const std::string& name) {
    for (const auto& u : App::Unlocks)
        if (u.Name == name) return &u;
    return nullptr;
}
}  // namespace

bool UnlockCheckIfExists(const std::string& name) {
    if (FindUnlock(name)) return true;
    engine::Log::Error(name + " does not exist in the App.Unlocks register");
    return false;
}

int32_t UnlockValue(const std::string& name) {
    const UnlockClass* u = FindUnlock(name);
    return u ? u->Value : 0;
}

bool Unlocked(const std::string& name) { return UnlockCheckIfExists(name) && Saver::GetBoolean("Unlocked" + name); }

bool ItemUnlocked(int kind, int item) { return item == 0 || Unlocked(EquipmentUnlockName(kind, item)); }

// ---- purchase decisions ----

// Decides what the unlock button leads to, without changing anything.
Purchase UnlockTry(const std::string& name) {
    const int32_t price = UnlockValue(name);
    if (!UnlockCheckIfExists(name)) return {PurchaseOutcome::Unavailable, 0};
    if (Saver::GetBoolean("Unlocked" + name)) return {PurchaseOutcome::AlreadyOwned, price};
    if (Progression::GetCurrency() < price) return {PurchaseOutcome::NotEnoughGold, price};
    return {PurchaseOutcome::NeedsConfirm, price};
}

// Completes a confirmed unlock. The checks are repeated because the popup may have stayed
// open while the balance changed, and a second confirmation must not charge twice.
Purchase UnlockConfirm(const std::string& name, const SpendGold& spend) {
    Purchase p = UnlockTry(name);
    if (p.outcome != PurchaseOutcome::NeedsConfirm) return p;
    Saver::Set("Unlocked" + name, true);
    spend(-p.price);  // saves the store
    return {PurchaseOutcome::Bought, p.price};
}

// Handles a press on an upgrade category: a first press previews, a second buys.
Purchase EquipmentUpgradePress(const std::vector<EquipmentData>& equipment, int kind, int item, int category,
                               int highlighted, const SpendGold& spend) {
    const EquipmentData* k = KindOf(equipment, kind);
    if (!k || item < 0 || size_t(item) >= k->Items.size() || category < 0 ||
        size_t(category) >= k->UpgradeCategories.size() || !ItemUnlocked(kind, item))
        return {PurchaseOutcome::Unavailable};
    const int32_t grade = GetEquipmentUpgradeLevel(kind, item, category);
    const int32_t price =
        EquipmentUpgradePrice(item, grade, k->UpgradeCategories[size_t(category)].UpgradeCostScale);
    if (grade >= kMaxUpgradeGrade) return {PurchaseOutcome::AlreadyOwned, price, grade};
    if (category != highlighted) return {PurchaseOutcome::NeedsConfirm, price, grade};
    if (Progression::GetCurrency() < price) return {PurchaseOutcome::NotEnoughGold, price, grade};
    spend(-price);
    StoreEquipmentUpgradeLevel(kind, item, category, grade + 1);
    Saver::Save();
    return {PurchaseOutcome::Bought, price, grade};
}
