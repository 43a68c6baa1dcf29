/*
 * Holds the game's fixed catalogue and identity as class-wide data. The tables of boards,
 * achievements, unlocks, languages and sister apps are built during static initialization, each
 * row passing through one of the small constructors below. The identity strings start empty and
 * get their values only when App::Initialize runs, so it must come before the first read of them.
 * Initialize does not touch the tables, and calling it again just assigns the same constants.
 */
#include "launch/app.h"

#include <utility>

#include "platform/device.h"

// The two flags at the end are both bool, so a swapped pair still compiles. The "Friend Wins" row
// passes true, false: GameCenterOnly is set and Invisible is not.
LeaderboardClass::LeaderboardClass(std::string N, std::string I, std::string GSID, bool GCO,
                                   bool V)
    : Name(std::move(N)), ID(std::move(I)), GameServicesID(std::move(GSID)),
      GameCenterOnly(GCO), Invisible(V) {}

// The value comes before the trophy image, and both are whole numbers, so the compiler cannot
// catch a swap. "Popular" passes 200, 4: Value 200 and TrophyImage 4.
AchievementClass::AchievementClass(std::string N, std::string D, std::string I,
                                   std::string GSID, int32_t V, int32_t T, bool GCO)
    : Name(std::move(N)), Description(std::move(D)), ID(std::move(I)),
      GameServicesID(std::move(GSID)), Value(V), GameCenterOnly(GCO), TrophyImage(T) {}

UnlockClass::UnlockClass(std::string N, int32_t V) : Name(std::move(N)), Value(V) {}

// All six arguments are strings, so only their order tells them apart: image name, Apple id,
// Google package, Amazon package, Windows Store, then Windows Phone.
MoreApp::MoreApp(std::string N, std::string A, std::string BG, std::string BA, std::string W,
                 std::string P)
    : ImageName(std::move(N)), AppleID(std::move(A)), BundleIDGoogle(std::move(BG)),
      BundleIDAmazon(std::move(BA)), BundleIDWindowsStore(std::move(W)),
      BundleIDWindowsPhone(std::move(P)) {}

bool App::IsPortrait = false;
// Another file's global initializer must not count on these strings or the tables below, since the
// order of initialization between source files is not fixed.
std::string App::Name;
std::string App::BundleIDiOS;
std::string App::BundleIDAndroid;
std::string App::BundleID;
std::string App::TarvolinURL;
std::string App::SystemName;
std::string App::MultiplayerName;
std::string App::PushName;
std::string App::AppleID;
std::string App::AdiOSID, App::AdiOSInterstitialID, App::AdiOSRewardedID, App::AdiOSHouseID;
std::string App::AdGoogleID, App::AdGoogleInterstitialID, App::AdGoogleRewardedID,
    App::AdGoogleHouseID;
std::string App::AdAmazonID, App::AdAmazonInterstitialID, App::AdAmazonRewardedID,
    App::AdAmazonHouseID;
std::string App::WindowsStoreBundleID;
std::string App::WindowsPhoneBundleID;

// Category order matters: the game server knows each board by its position from 1.
std::vector<LeaderboardClass> App::Leaderboards = {
    {"Total Wins", "totalWins", "qvfb_lb_total_wins", false, false},
    {"Games Played", "gamesPlayed", "qvfb_lb_games_played", false, false},
    {"Friends", "friends", "qvfb_lb_friends", false, false},
    {"Friend Wins", "friendWins", "", true, false},
    {"Level", "level", "qvfb_lb_level", false, false},
    {"Playoff Championships", "playoffChampionships", "qvfb_lb_playoff_championships", false,
     false},
    {"Season Championships", "seasonChampionships", "qvfb_lb_season_championships", false,
     false},
    {"High Score", "highestScore", "qvfb_lb_high_score", false, false},
};

// Each trophy number equals the row's position counted from 0: "Season Champ" is the third row and
// has 2. A row inserted in the middle moves the later positions but not their numbers, so those
// need renumbering to keep the match. The counts in the descriptions are only text; no field here
// holds them, so rewording "Win 10 Season matches" changes no condition in this table.
std::vector<AchievementClass> App::Achievements = {
    {"Baby Steps", "Play a match", "playAMatch", "qvfb_ach_play_a_match", 5, 0, false},
    {"Playoff Champ", "Win a Playoff", "playoffChamp", "qvfb_ach_playoff_champ", 250, 1, false},
    {"Season Champ", "Win a Season", "seasonChamp", "qvfb_ach_season_champ", 250, 2, false},
    {"Friendly", "1 person entered your code", "friend1", "qvfb_ach_friend_1", 10, 3, false},
    {"Popular", "5 people entered your code", "friend2", "qvfb_ach_friend_2", 200, 4, false},
    {"Celebrity", "20 people entered your code", "friend3", "qvfb_ach_friend_3", 1000, 5, false},
    {"Local Hero", "Beat friends 1 time", "beatFriend1", "", 20, 6, true},
    {"Local Idol", "Beat friends 10 times", "beatFriend2", "", 40, 7, true},
    {"Local Legend", "Beat friends 50 times", "beatFriend3", "", 300, 8, true},
    {"Professional", "Win 10 Season matches", "seasonWins1", "qvfb_ach_season_wins_1", 40, 9,
     false},
    {"Veteran", "Win 50 Season matches", "seasonWins2", "qvfb_ach_season_wins_2", 150, 10, false},
    {"All Star", "Win 400 Season matches", "seasonWins3", "qvfb_ach_season_wins_3", 900, 11,
     false},
    {"Giant", "Win 10 Playoff matches", "playoffWins1", "qvfb_ach_playoff_wins_1", 50, 12, false},
    {"Phenom", "Win 50 Playoff matches", "playoffWins2", "qvfb_ach_playoff_wins_2", 200, 13,
     false},
    {"God", "Win 400 Playoff matches", "playoffWins3", "qvfb_ach_playoff_wins_3", 1000, 14,
     false},
    {"Committed", "Win 2 Tournament rematches", "rematchWins1", "", 50, 15, true},
    {"Determined", "Win 10 Tournament rematches", "rematchWins2", "", 100, 16, true},
    {"Unstoppable", "Win 50 Tournament rematches", "rematchWins3", "", 200, 17, true},
};

// The names start at Equipment0_1, so a search here for Equipment0_0 finds no row. The values rise
// with the last number, from 500 to 20000.
std::vector<UnlockClass> App::Unlocks = {
    {"Equipment0_1", 500},   {"Equipment0_2", 2500},  {"Equipment0_3", 5000},
    {"Equipment0_4", 12000}, {"Equipment0_5", 20000},
};

// Traditional Chinese has no entry of its own here; Settings keeps it as a separate flag,
// ChineseTraditional.
std::vector<std::string> App::SupportedLanguages = {"English", "Spanish", "French", "Chinese"};

// Our sister apps; on these the Google and Amazon packages are the same and Windows has none.
std::vector<MoreApp> App::MoreApps = {
    {"Penalty", "1593820471", "com.quorvane.penalty", "com.quorvane.penalty", "", ""},
    {"Hoops", "1593820488", "com.quorvane.hoops", "com.quorvane.hoops", "", ""},
    {"Slapshot", "1593820502", "com.quorvane.slapshot", "com.quorvane.slapshot", "", ""},
    {"Homerun", "1593820519", "com.quorvane.homerun", "com.quorvane.homerun", "", ""},
    {"Putt", "1593820533", "com.quorvane.putt", "com.quorvane.putt", "", ""},
    {"Pins", "1593820547", "com.quorvane.pins", "com.quorvane.pins", "", ""},
};

// Fills the identity fields and tells the device our package, which names its files folder.
void App::Initialize() {
    IsPortrait = false;
    Name = "Football Quorvane";
    BundleIDiOS = "com.quorvane.FootballQuorvane";
    BundleIDAndroid = "com.quorvane.football";
    // The package in use is the Android one, copied here by value, so a later change to
    // BundleIDAndroid alone would not reach BundleID.
    BundleID = BundleIDAndroid;
    // A bare lower-case name with no scheme or host, so it is not a complete address by itself.
    TarvolinURL = "football-quorvane";
    // This and the next two fields hold the same text, Name without its space, but are
    // independent: changing one leaves the others as they are.
    SystemName = "FootballQuorvane";
    MultiplayerName = "FootballQuorvane";
    PushName = "FootballQuorvane";
    AppleID = "1593820455";

    // The app id ends in a platform mark, "~ios" here and "~and" in the Google group, while the
    // three unit ids of a group differ only after the slash.
    AdiOSID = "qvads-app-4417093826~ios";
    AdiOSInterstitialID = "qvads-unit-4417093826/2208145731";
    AdiOSRewardedID = "qvads-unit-4417093826/2208145764";
    AdiOSHouseID = "qvads-unit-4417093826/2208145790";

    AdGoogleID = "qvads-app-4417093826~and";
    AdGoogleInterstitialID = "qvads-unit-4417093826/3309251846";
    AdGoogleRewardedID = "qvads-unit-4417093826/3309251873";
    AdGoogleHouseID = "qvads-unit-4417093826/3309251899";

    AdAmazonID = "";
    AdAmazonInterstitialID = "";
    AdAmazonRewardedID = "";
    AdAmazonHouseID = "";

    WindowsStoreBundleID = "";
    WindowsPhoneBundleID = "";

    // Has to follow the assignment of BundleID above; on a first call any earlier place would hand
    // the device an empty package name.
    engine::Device::SetPackageName(BundleID);
}

// Store-listing texts live with the store pages; the game shows none of them.
void App::InitializeMetadata() {}
