// What makes this build Football Quorvane on its server and in the stores: names, the
// server folder, store and advert identifiers, and the fixed tables of leaderboards,
// achievements, equipment unlock prices, languages and our other apps.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One leaderboard; its category number on the game server is its position in App::Leaderboards
// counted from 1.
class LeaderboardClass {
public:
    std::string Name;
    std::string ID;
    std::string GameServicesID;   // "" when the board lives only on our own server
    int32_t Score = 0;            // live value, counted during play
    bool GameCenterOnly = false;
    bool Invisible = false;

    LeaderboardClass(std::string N, std::string I, std::string GSID, bool GCO, bool V);
};

// One achievement; Name and Description are localization keys until the texts are loaded.
class AchievementClass {
public:
    std::string Name;
    std::string Description;
    std::string ID;
    std::string GameServicesID;   // "" for achievements the platform service does not carry
    float Progress = 0.0f;        // live value, percent
    int32_t Value = 0;            // gold paid on completion
    bool LocalReported = false;   // live value
    bool GameCenterOnly = false;
    int32_t TrophyImage = 0;      // index into the trophy pictures

    AchievementClass(std::string N, std::string D, std::string I, std::string GSID, int32_t V,
                     int32_t T, bool GCO);
};

// The gold price of one equipment unlock.
class UnlockClass {
public:
    std::string Name;
    int32_t Value = 0;

    UnlockClass(std::string N, int32_t V);
};

// One of our other apps on the more-apps screen, with its picture and store identifiers.
class MoreApp {
public:
    std::string ImageName;
    std::string AppleID;
    std::string BundleIDGoogle;
    std::string BundleIDAmazon;
    std::string BundleIDWindowsStore;
    std::string BundleIDWindowsPhone;

    MoreApp(std::string N, std::string A, std::string BG, std::string BA, std::string W,
            std::string P);
};

class App {
public:
    // ---- identity (filled by Initialize) ----
    static bool IsPortrait;
    static std::string Name;
    static std::string BundleIDiOS;
    static std::string BundleIDAndroid;
    static std::string BundleID;          // the Android package name
    static std::string TarvolinURL;       // the game's page on our web site
    static std::string SystemName;        // the game's folder and name on the game server
    static std::string MultiplayerName;   // matchmaking posts' "SystemName" field
    static std::string PushName;          // campaign token of App Store links
    static std::string AppleID;
    static std::string AdiOSID, AdiOSInterstitialID, AdiOSRewardedID, AdiOSHouseID;
    static std::string AdGoogleID, AdGoogleInterstitialID, AdGoogleRewardedID, AdGoogleHouseID;
    static std::string AdAmazonID, AdAmazonInterstitialID, AdAmazonRewardedID, AdAmazonHouseID;
    static std::string WindowsStoreBundleID;
    static std::string WindowsPhoneBundleID;

    // ---- fixed tables ----
    static std::vector<LeaderboardClass> Leaderboards;     // 8, in category order
    static std::vector<AchievementClass> Achievements;     // 18
    static std::vector<UnlockClass> Unlocks;
    static std::vector<std::string> SupportedLanguages;
    static std::vector<MoreApp> MoreApps;                  // 6

    static void Initialize();          // fills the identity fields; once per run, at start-up
    static void InitializeMetadata();  // store-listing texts; the game reads none of them
};
