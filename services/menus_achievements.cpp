// Achievement progress: kept in the save store in percent until the achievement is done, and
// saved at every report. Paying its gold and telling the platform's game service come with
// the online services.
#include <algorithm>
#include <cmath>

#include "career/saver.h"
#include "framework/menus.h"
#include "launch/app.h"

void Menus::Achievement(const std::string& ID, float Progress) {
    Progress = std::isnan(Progress) ? 0.0f : std::clamp(Progress, 0.0f, 100.0f);
    for (auto& a : App::Achievements) {
        if (a.ID != ID || a.LocalReported) continue;
        Saver::Set(ID, Progress);
        a.Progress = Progress;
        if (Progress == 100.0f) {
            Saver::Set(ID + "LocalReported", true);
            a.LocalReported = true;
        }
        Saver::Save();
    }
}
