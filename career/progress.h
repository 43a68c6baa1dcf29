// The player's gold, experience and level, and the popularity read-out of the ticker. All
// values live in the save store; these are the computations the ticker and the game-over
// sequence call. The level-curve settings are class-wide so that the framework can set them
// from its scene fields once, at start-up.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/math.h"

// The shape of the experience curve.
struct LevelCurve {
    int32_t kMaxLevel = 100;          // the highest level
    int32_t kFactor = 20;             // scale of the default curve
    bool ExperienceFunction = false;  // true: the power curve instead of the default one
};

class Progression {
public:
    Progression() = delete;

    static const std::string kExperienceKey;  // save key of the experience total
    static LevelCurve Curve;                  // the curve in force
    // Sets the curve from the framework's scene fields (kMaxLevel, kFactor,
    // ExperienceFunction), held within 1 to 1000 levels and a factor of 1 to 100000.
    static void SetCurve(int32_t maxLevel, int32_t factor, bool powerCurve);
    static constexpr int32_t kHighestMaxLevel = 1000, kHighestFactor = 100000;

    // ---- gold ----
    static int32_t GetCurrency();                 // the balance under "Currency"
    // Adds `change` (negative to spend; callers check the balance first), stores the new
    // balance and saves the store. Answers the new balance, held within 32 bits.
    static int32_t AddCurrency(int32_t change);

    // ---- experience ----
    static int32_t Experience();                  // the stored total
    static void SetExperience(int32_t exp);       // stores it, no save
    // Adds `amount`; when the level rose, sends "GainedLevel" with the new level to the
    // "Camera" object (receiver optional). No save. Answers the new total.
    static int32_t AddExperience(int32_t amount);
    static int32_t Level();                       // for the stored total
    static float Progress();                      // through the current level, 0 to 1

    // ---- the curve, for any total ----
    static int32_t ExperienceForCompletingLevel(int32_t level, const LevelCurve& curve = Curve);
    static int64_t TotalExperienceAtLevel(int32_t level, const LevelCurve& curve = Curve);
    static int32_t LevelFor(int64_t total, const LevelCurve& curve = Curve);
    static float ProgressFor(int64_t total, const LevelCurve& curve = Curve);

    // ---- friends and popularity ----
    static int32_t PopularityTotal();             // "Popularity" held within 0 to 100
    static int32_t FriendsAdded();                // "friends": friends this player added
    // Red at 0, yellow at 50, green at 100, slightly see-through.
    static engine::Color PopularityColor(int32_t popularity);
    static std::string PopularityText(int32_t popularity);  // "57%"
    // Percent progress of "friend1", "friend2", "friend3" for n friends who entered the
    // player's code (complete at 1, 5 and 20; the report holds them within 0 to 100).
    static std::array<float, 3> FriendAchievementPercents(int32_t friendsWhoEnteredCode);
};
