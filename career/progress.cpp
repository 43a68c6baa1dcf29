#include "career/progress.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "career/saver.h"
#include "platform/script.h"
#include "platform/text.h"

const std::string Progression::kExperienceKey = "n3d2er2sa";
LevelCurve Progression::Curve;

namespace {
const char* const kCurrencyKey = "Currency";

int32_t ClampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}
}  // namespace

// ---- gold ----

// Reads the gold balance; an edited balance below 0 is held at 0.
int32_t Progression::GetCurrency() {
    return Saver::GetIntIn(kCurrencyKey, 0, std::numeric_limits<int32_t>::max());
}

// Changes the balance and saves, so that a purchase or a payout is never lost. The sum is
// taken in 64 bits and held within 0 and the 32-bit maximum: it never wraps around.
int32_t Progression::AddCurrency(int32_t change) {
    const int32_t balance =
        static_cast<int32_t>(std::clamp<int64_t>(int64_t(GetCurrency()) + change, 0, std::numeric_limits<int32_t>::max()));
    Saver::Set(kCurrencyKey, balance);
    Saver::Save();
    return balance;
}

// ---- experience ----

// Reads the experience total.
int32_t Progression::Experience() { return Saver::GetInt(kExperienceKey); }

// Replaces the experience total.
void Progression::SetExperience(int32_t exp) { Saver::Set(kExperienceKey, exp); }

// Adds experience and announces a level-up once, with the final level, however many levels
// one add jumps.
int32_t Progression::AddExperience(int32_t amount) {
    const int32_t before = Level();
    const int32_t total = ClampToInt32(int64_t(Experience()) + amount);
    SetExperience(total);
    const int32_t after = Level();
    if (after > before) engine::SendMessageTo("Camera", "GainedLevel", after, engine::Receiver::Optional);
    return total;
}

// The level of the stored total.
int32_t Progression::Level() { return LevelFor(Experience()); }

// How far the stored total is through its level.
float Progression::Progress() { return ProgressFor(Experience()); }

// ---- the curve ----

// The scene's curve, held to what the level walk and the 32-bit totals can carry.
void Progression::SetCurve(int32_t maxLevel, int32_t factor, bool powerCurve) {
    Curve.kMaxLevel = engine::text::Clamp(maxLevel, 1, kHighestMaxLevel, "kMaxLevel");
    Curve.kFactor = engine::text::Clamp(factor, 1, kHighestFactor, "kFactor");
    Curve.ExperienceFunction = powerCurve;
}

// The experience that takes a player from `level` to the next. The default curve is a cubic
// that rises steeply and flattens toward the top, with fixed first and last steps.
int32_t Progression::ExperienceForCompletingLevel(int32_t level, const LevelCurve& curve) {
    if (curve.ExperienceFunction) {
        if (level < 1) return 0;
        return engine::text::ToInt(std::nearbyint(std::pow(float(level), 1.55f) * 150.0f), 0,
                                   std::numeric_limits<int32_t>::max());
    }
    if (level == 1) return ClampToInt32(int64_t(curve.kFactor) * 5);
    if (level == 99) return ClampToInt32(int64_t(curve.kFactor) * 10000);
    const float b = float(level) / float(std::max(curve.kMaxLevel, 1)) * 10.0f;
    const float a = 150.0f * b * b - 9.0f * b * b * b;
    return engine::text::ToInt(std::nearbyint(a * float(curve.kFactor)), std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

// The total a player has on first reaching `level` (0 for level 1).
int64_t Progression::TotalExperienceAtLevel(int32_t level, const LevelCurve& curve) {
    int64_t sum = 0;
    for (int32_t l = 1; l < level; ++l) sum += ExperienceForCompletingLevel(l, curve);
    return sum;
}

// The largest level whose starting total the player has reached, capped at the highest.
int32_t Progression::LevelFor(int64_t total, const LevelCurve& curve) {
    int64_t sum = 0;
    for (int32_t l = 1; l <= curve.kMaxLevel; ++l) {
        sum += ExperienceForCompletingLevel(l, curve);
        if (total < sum) return l;
    }
    return std::max(curve.kMaxLevel, 1);
}

// The fraction of the current level already earned; full at the highest level.
float Progression::ProgressFor(int64_t total, const LevelCurve& curve) {
    const int32_t level = LevelFor(total, curve);
    if (level >= curve.kMaxLevel) return 1.0f;
    const int32_t need = ExperienceForCompletingLevel(level, curve);
    if (need <= 0) return 0.0f;
    const float earned = float(std::max<int64_t>(0, total - TotalExperienceAtLevel(level, curve)));
    return earned / float(need);
}

// ---- friends and popularity ----

// The stored popularity, which the server check writes, held to a percentage.
int32_t Progression::PopularityTotal() { return std::clamp(Saver::GetInt("Popularity"), 0, 100); }

// Friends this player added with other players' codes.
int32_t Progression::FriendsAdded() { return Saver::GetInt("friends"); }

// Blends red through yellow to green: red fades out above 50 while green fills in up to 50.
engine::Color Progression::PopularityColor(int32_t popularity) {
    const float p = float(popularity);
    const float r = popularity <= 50 ? 1.0f : 1.0f - (2.0f * p - 100.0f) / 100.0f;
    const float g = std::clamp(p / 50.0f, 0.0f, 1.0f);
    return {r, g, 0.0f, 0.95f};
}

// The ticker's popularity text.
std::string Progression::PopularityText(int32_t popularity) { return fmt::format("{}%", popularity); }

// The three friend achievements are complete at 1, 5 and 20 friends.
std::array<float, 3> Progression::FriendAchievementPercents(int32_t n) {
    const float f = float(n);
    return {f * 100.0f, f / 5.0f * 100.0f, f / 20.0f * 100.0f};
}
