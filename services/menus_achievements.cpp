// Achievement progress: kept in the save store in percent until the achievement is done, and
// saved at every report. A completed achievement pays its gold when the scene asks for it and
// goes to the platform's game service on the Google storefront.
#include <algorithm>
#include <cmath>

#include "career/saver.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "launch/app.h"
#include "match/game.h"
#include "platform/game_services.h"
#include "platform/log.h"
#include "platform/text.h"

namespace {
// The texts of the app table as keys, taken before the first start replaces them in place
// (see the leaderboards' names).
struct AchievementKeys {
    std::string name, description;
};
const std::vector<AchievementKeys>& Keys() {
    static const std::vector<AchievementKeys> keys = [] {
        std::vector<AchievementKeys> k;
        for (const auto& a : App::Achievements) k.push_back({a.Name, a.Description});
        return k;
    }();
    return keys;
}
}  // namespace

// Launch and framework start: each achievement's saved progress and done flag, its texts in
// the player's language. A saved progress that does not read or lies outside 0..100 counts
// as none (one warning from the store or here).
void Menus::InitializeAchievements() {
    const auto& keys = Keys();
    for (size_t i = 0; i < App::Achievements.size(); ++i) {
        auto& a = App::Achievements[i];
        const float saved = Saver::GetFloat(a.ID);
        a.Progress = std::isfinite(saved) && saved >= 0 && saved <= 100 ? saved : 0.0f;
        if (a.Progress != saved) engine::Log::Warning("Saved progress of " + a.ID + " is outside 0 to 100; it counts as 0");
        a.LocalReported = Saver::GetBoolean(a.ID + "LocalReported");
        if (i < keys.size()) {
            a.Name = Loc::L(keys[i].name);
            a.Description = Loc::L(keys[i].description);
        }
    }
}

void Menus::Achievement(const std::string& ID, float Progress) {
    Progress = std::isnan(Progress) ? 0.0f : std::clamp(Progress, 0.0f, 100.0f);
    for (auto& a : App::Achievements) {
        if (a.ID != ID) continue;
        if (!a.LocalReported) {
            Saver::Set(ID, Progress);
            a.Progress = Progress;
            if (Progress == 100.0f) {
                Saver::Set(ID + "LocalReported", true);
                a.LocalReported = true;
                if (PayOutAchievementValue && object())
                    if (Game* game = object()->Get<Game>()) game->AddCurrency(Game::Curr::Gold, a.Value);
            }
            Saver::Save();
        }
        if (OnGoogleStorefront()) ReportGameServicesAchievement(a);
    }
}

// The platform's game service learns of a completed achievement that it carries.
void Menus::ReportGameServicesAchievement(const AchievementClass& TheAchievement) {
    if (TheAchievement.GameServicesID.empty() || TheAchievement.Progress != 100.0f) return;
    engine::GameServicesHost::Get().ReportAchievementProgress(TheAchievement.GameServicesID, 100.0f,
                                                              [](const engine::ServiceResult&) {});
}

// The platform's own achievements screen: none on Amazon, and a sign-in first elsewhere.
void Menus::ShowAchievements() {
    if (AndroidStorefront() == AndroidStorefronts::Amazon) {
        engine::Log::Error("No achievements supported on Amazon");
        return;
    }
    NotLoggedInToSocialPopup();
}

// 1 when every achievement is complete, else 0.
int32_t Menus::Completion() {
    if (App::Achievements.empty()) return 0;
    int64_t sum = 0;
    for (const auto& a : App::Achievements) sum += int64_t(std::nearbyint(a.Progress));
    return int32_t(sum / (100 * int64_t(App::Achievements.size())));
}

// A host project in publishing mode reports progress as "achievement+percent".
void Menus::PublishingAchievement(const std::string& AchievementAndScore) {
    const auto parts = engine::text::Split(AchievementAndScore, '+');
    const auto value = parts.size() > 1 ? engine::text::ParseFloat(parts[1]) : std::nullopt;
    if (value) Achievement(parts[0], *value);
    else engine::Log::Error("Couldn't report " + parts[0] + " achievement because supplied value is not a float");
}
