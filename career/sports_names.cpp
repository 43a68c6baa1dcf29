// The pool of opponent names that pads the playoff bracket: seeded once from our own stock
// of handles, refilled from the game server when it runs low, each name used once.
#include <fmt/format.h>

#include "career/saver.h"
#include "career/sports.h"
#include "platform/device.h"
#include "platform/http.h"
#include "platform/text.h"
#include "platform/time.h"
#include "services/server_call.h"
#include "services/server_url.h"

namespace {
const char* const kPoolKey = "randos";

}  // namespace

// Handles in the style players pick for themselves; invented for this game.
const std::vector<std::string>& Sports::BuiltInNames() {
    static const std::vector<std::string> kNames = {
        "BootsMcGee",     "Kickzilla",      "LaceItUp",      "UprightUrsula", "GoalPostGhost",
        "xXSpiralXx",     "TurfTitan",      "PuntPrincess",  "Fieldy_Mc",     "Crossbar_Carl",
        "WindWhisperer",  "HangTime88",     "ToeTapper",     "SnapHolder",    "OnsideOtto",
        "Placekick_Pam",  "Grid_Iron_G",    "Sweet_Spot",    "Backfield_Bo",  "RedZoneRita",
        "LongSnapper42",  "ZebraStripes",   "EndZoneEddie",  "Blitz_Betty",   "TwoMinuteTom",
        "Huddle_Up",      "Spiral_Sam",     "Hashmark",      "FortyYardFred", "KickoffKid",
        "Tailwind_Tina",  "Gusty_Gus",      "BreezeBlock",   "Clutch_Kicker", "IceTheKicker",
        "DoinkCity",      "Split_Uprights", "NoGoodNed",     "ItsGood!",      "PigskinPete",
        "LeatherLaces",   "Turf_Toe_Tony",  "Sidelines_Sal", "CoachCam",      "FirstDownFay",
        "Audible_Al",     "QuickSnap",      "GoldenLaces",   "Rainmaker_Ray", "Fourth_and_1",
        "PAT_Master",     "Moneyboot",      "BigLeg_Lenny",  "SoccerStyle",   "StraightOnSid",
        "TeeTime",        "Holder_Holly",   "Scramble_Sue",  "MudBowl_Max",   "SnowGlobe_G",
        "Dome_Dweller",   "AstroTurfAce",   "FieldGoalFox",  "Wedge_Buster",  "Fair_Catch",
        "Squib_Kick",     "CoffinCorner",   "TopSpinTed",    "Hookshot_Hal",  "SliceyDicey",
        "Pinpoint_Pia",   "Cannonfoot",     "Rocket_Rolo",   "Sky_Punter",    "Deep_Ball_Di",
        "Leftfoot_Lia",   "RightyTighty",   "Auto_Pilot",    "SteadyBoots",   "Ironfoot_Ivy",
        "Thunderleg",     "Zephyr_Zed",     "Northwind_Nia", "GaleForce9",    "Crosswind_Cy",
        "Jetstream_J",    "Stormboot",      "Cyclone_Cole",  "Gridiron_Gem",  "Monday_Kicker",
        "Floodlight_Flo", "Homecoming_Hap", "Tailgate_Tess", "Benchwarmer",   "Cooler_Kid",  
        "Playbook_Pat",   "Xs_and_Os",      "Nickel_Nate",   "Dime_Dana",     "Shotgun_Shay",
        "Pylon_Pax",      "Chainsgang",     "Goalline_Gia",  "Midfield_Mo",   "Victory_V",
        "Kick6",
    };
    return kNames;
}

// Replaces the pool with half of the stock names in random order.
void Sports::StockRs() {
    std::vector<std::string> names = BuiltInNames();
    for (int i = int(names.size()) - 1; i >= 1; --i)
        std::swap(names[size_t(i)], names[size_t(engine::Random::Range(0, i + 1))]);
    std::string pool;
    for (size_t k = 0; k < names.size() / 2; ++k) pool += (k ? "," : "") + names[k];
    Saver::Set(kPoolKey, pool);
}

// Takes the oldest name off the pool.
std::string Sports::NextR() {
    const std::string pool = Saver::Get(kPoolKey);
    if (pool.size() < 2) return "";
    const size_t comma = pool.find(',');
    if (comma == std::string::npos) {
        Saver::Set(kPoolKey, "");
        return pool;
    }
    Saver::Set(kPoolKey, pool.substr(comma + 1));
    return pool.substr(0, comma);
}

int32_t Sports::NumRs() { return int32_t(engine::text::Split(Saver::Get(kPoolKey), ',').size()); }

// Appends names (already joined by ",") behind the ones waiting.
void Sports::AddRs(const std::string& newRandos) {
    if (newRandos.empty()) return;
    const std::string pool = Saver::Get(kPoolKey);
    Saver::Set(kPoolKey, pool.empty() ? newRandos : pool + "," + newRandos);
}

void Sports::CallForRs(int32_t num) {
    StartRoutine("CallScript", CallScript(fmt::format("GRNs.php?num={}", num), &Sports::TakeNames, nullptr));
}

// Keeps the names of the answer's second field. The answer is outside text: control
// characters are stripped from every name (a line feed would spoil the whole stored pool),
// and pieces left empty would come out as blank bracket lines, so they are left out.
void Sports::TakeNames(const std::vector<std::string>& nameReturn) {
    if (nameReturn.size() < 2) return;
    std::string names;
    for (const auto& piece : engine::text::Split(nameReturn[1], ',')) {
        const std::string n = std::string(engine::text::Trim(engine::text::StripControl(piece)));
        if (!n.empty()) names += (names.empty() ? "" : ",") + n;
    }
    AddRs(names);
}

// The framework's one script call, run on this script so that it ends with it.
engine::Routine Sports::CallScript(std::string script, ReturnFunction returnFunction, FailFunction failFunction) {
    return CallServerScript(std::move(script), std::move(returnFunction), std::move(failFunction));
}
