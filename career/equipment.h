// Equipment: the kinds of gear the player kicks with (one kind, the ball), their items and
// statistics, the upgrade grades bought per item and category, the unlock prices, and the
// purchase decisions the equipment screen asks for. Everything persistent lives in the save
// store; the screen only draws what these functions answer.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/math.h"

// One upgradeable category of a kind; every grade bought adds UpgradeAmount to the item's
// statistics. Its button picture is "Equipment" + Name (+ resolution suffix).
struct UpgradeCategory {
    std::string Name;
    std::vector<float> UpgradeAmount;  // per statistic, 0 for an unaffected one
    int32_t UpgradeCostScale = 0;      // the category's price term
};

// One item of a kind (a ball for kind 0).
struct Item {
    std::string Name;
    std::vector<float> BaseStats;  // same order as the kind's StatNames
    std::string Texture;           // picture path of the ball texture
};

// One kind of equipment with its statistics, categories and items.
struct EquipmentData {
    std::string Kind;
    std::vector<std::string> StatNames;  // localization keys
    std::vector<UpgradeCategory> UpgradeCategories;
    std::vector<Item> Items;
};

constexpr int32_t kMaxUpgradeGrade = 3;  // grade "A"
constexpr int32_t kMaxItems = 1000;      // more items than any kind will ever have

// The game's equipment table, indexed by kind (kind 0: the six balls).
std::vector<EquipmentData> DefaultEquipment();

// ---- save keys ----
std::string CurrentEquipmentKey(int kind);                       // "CurrentEquipment" + kind
std::string UpgradeLevelKey(int kind, int item, int category);   // "UpgradeLevel" + k_i_c
std::string EquipmentUnlockName(int kind, int item);             // "Equipment" + kind + "_" + item

// ---- items in use and grades ----
int32_t CurrentEquipment(int kind);                  // the item in use; 0 when none stored
int32_t GetEquipmentUpgradeLevel(int kind, int item, int category);  // 0..3, a stored value held there
void StoreEquipmentUpgradeLevel(int kind, int item, int category, int32_t level);  // no save
// Stores the item in use of a kind and saves the store (the screen's SetEquipment; for kind 0
// the caller then takes BallResistance for the match).
void SelectEquipment(int kind, int item);

// ---- statistics ----
// Base statistic plus, for every category of the kind, the item's grade there times the
// category's amount for that statistic. 0 for a kind, item or statistic that does not exist.
float EquipmentStatsCalculate(const std::vector<EquipmentData>& equipment, int kind, int item, int stat);
// The wind factor of ball `item` with its bought grades: (stat 0 + stat 1) x -0.5 x 0.7 + 1.
float BallResistance(const std::vector<EquipmentData>& equipment, int item);

// ---- grades on screen ----
const char* GradeLetter(int grade);   // "D", "C", "B", "A"; "" for any other grade
engine::Color GradeColor(int grade);  // red to green; transparent for any other grade

// ---- prices ----
// (item + 2)^1.6 x (grade + 3)^1.6 + (costScale x (item + 1)) / 2 (integer division), in
// single precision, truncated to a whole number.
int32_t EquipmentUpgradePrice(int item, int grade, int32_t costScale);

// ---- unlocks (prices in App::Unlocks) ----
bool UnlockCheckIfExists(const std::string& name);  // logs an error when there is no record
int32_t UnlockValue(const std::string& name);       // 0 without a record
bool Unlocked(const std::string& name);             // the record exists and was bought
bool ItemUnlocked(int kind, int item);              // item 0 is always free

// ---- purchase decisions ----
enum class PurchaseOutcome {
    Bought,         // gold taken, the purchase stored and saved
    NeedsConfirm,   // enough gold: ask the player (unlock popup, or upgrade preview)
    NotEnoughGold,  // show the "NotEnough" popup; nothing changed
    AlreadyOwned,   // the item is unlocked already, or the category is at grade "A"
    Unavailable,    // no such record, kind, item or category, or the item is locked
};

struct Purchase {
    PurchaseOutcome outcome;
    int32_t price = 0;   // what it costs (or cost)
    int32_t grade = 0;   // upgrades: the grade before the press
};

// How a purchase takes its gold: the game's AddCurrency, which also writes the ticker and
// saves the store (Progression::AddCurrency where no screen is involved).
using SpendGold = std::function<void(int32_t change)>;

// First step of unlocking an item: decides between the "NotEnough" popup and the "Unlock"
// confirmation. Changes nothing.
Purchase UnlockTry(const std::string& name);
// The player confirmed the unlock: marks it bought and takes the price through `spend`.
Purchase UnlockConfirm(const std::string& name, const SpendGold& spend);
// A press on upgrade category `category` of the visible item while `highlighted` is the
// category being previewed (-1 for none). A press on the previewed category buys the next
// grade when the gold suffices; a press on another category answers NeedsConfirm (preview).
Purchase EquipmentUpgradePress(const std::vector<EquipmentData>& equipment, int kind, int item,
                               int category, int highlighted, const SpendGold& spend);
