// The game on a hostile save store: every "key=value" line of the input is a value of a save
// file that verified (a player's edit can keep it valid), a whole number stored as the game
// stores numbers and anything else as the stored text; then the game scene starts and a tour
// of its screens is pressed: equipment pages, upgrades and unlocks, the season, the store and
// the trophies. Buttons the screens do not show at that moment are skipped.
#include <cstdlib>
#include <sstream>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "framework/menus.h"
#include "fuzz/fuzz_support.h"
#include "platform/device.h"
#include "platform/text.h"

namespace {
const char* kTour[] = {
    "start", "seconds 2", "press Popup", "press MainEquipment", "seconds 1", "press EquipmentUpgrade0",
    "press PopupTwo1", "press EquipmentUpgrade1", "press EquipmentArrowRight", "press EquipmentUnlock",
    "press PopupTwo1", "press EquipmentArrowLeft", "back", "seconds 1", "press MainPlay", "seconds 1",
    "press PlaySeason", "seconds 1", "press SeasonNTeamButton0", "seconds 1", "press SeasonRArrow",
    "press SeasonRPlay", "seconds 6", "back", "seconds 1", "press TickerGetMore", "seconds 1", "press StorePrize",
    "seconds 2", "back", "press MainTrophies", "seconds 1", "press AchievementsArrowRight", "back", "seconds 1"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Prepare("saved_game");
    Saver::ResetForTests();
    Menus::ResetForTests();
    Saver::VerifySaver();  // opened, empty: what follows stands for the file's values
    for (auto& line : engine::text::Split(fuzz::Text(data, size), '\n')) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (auto n = engine::text::ParseInt(value)) Saver::Set(key, *n);
        else Saver::myData[key] = value;
    }
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.scenes = {"scenes/game.json"};
    o.dataDir = engine::Device::PrivateFilesDir();
    o.frameLimit = 60 * 30;
    {
        headless::Runner runner(o);
        std::ostringstream out;
        for (const char* line : kTour) runner.RunLine(line, out);
    }
    Saver::ResetForTests();
    fuzz::ForgetLog();
    return 0;
}
