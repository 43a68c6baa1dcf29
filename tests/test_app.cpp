// The app configuration: table order and values other parts rely on, and start-up identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "launch/app.h"
#include "platform/device.h"

namespace {

// The game server's category number of a board: its position counted from 1.
int CategoryOf(const std::string& id) {
    // Returns index plus one, so "friends" at index 2 gives 3.
    for (size_t i = 0; i < App::Leaderboards.size(); ++i)
        if (App::Leaderboards[i].ID == id) return int(i) + 1;
    // Numbering starts at 1, so 0 can only mean that no board has this id, and a renamed board
    // fails the position checks.
    return 0;
}

TEST(AppConfig, LeaderboardCategoriesCountFromOne) {
    // The size together with the pinned first and last positions catches a board added or removed
    // anywhere in the table.
    ASSERT_EQ(App::Leaderboards.size(), 8u);
    EXPECT_EQ(CategoryOf("totalWins"), 1);
    EXPECT_EQ(CategoryOf("friends"), 3);
    EXPECT_EQ(CategoryOf("friendWins"), 4);
    EXPECT_EQ(CategoryOf("highestScore"), 8);
    for (const LeaderboardClass& board : App::Leaderboards) {
        // Only the friends-wins board is our server's alone.
        const bool serverOnly = board.ID == "friendWins";
        // The two fields must agree on each board: the server-only one has no services id and is
        // flagged GameCenterOnly, while the other seven have an id and no flag.
        EXPECT_EQ(board.GameServicesID.empty(), serverOnly) << board.ID;
        EXPECT_EQ(board.GameCenterOnly, serverOnly) << board.ID;
        EXPECT_FALSE(board.Invisible) << board.ID;
        EXPECT_EQ(board.Score, 0);
    }
}

TEST(AppConfig, AchievementsMatchTheTrophyTable) {
    struct Row {
        const char* id;
        int value;
        bool gameCenterOnly;
    };
    // Row order is part of the expectation: row i must sit at index i and use trophy picture i, so
    // friend1 in row 3 needs TrophyImage 3. A new achievement in the middle shifts the pictures of
    // those after it.
    const Row rows[] = {
        {"playAMatch", 5, false},     {"playoffChamp", 250, false}, {"seasonChamp", 250, false},
        {"friend1", 10, false},       {"friend2", 200, false},      {"friend3", 1000, false},
        {"beatFriend1", 20, true},    {"beatFriend2", 40, true},    {"beatFriend3", 300, true},
        {"seasonWins1", 40, false},   {"seasonWins2", 150, false},  {"seasonWins3", 900, false},
        {"playoffWins1", 50, false},  {"playoffWins2", 200, false}, {"playoffWins3", 1000, false},
        {"rematchWins1", 50, true},   {"rematchWins2", 100, true},  {"rematchWins3", 200, true},
    };
    // This stops the test on a mismatch, because the loop indexes the app's table by the row count
    // and would read past the end of a shorter one.
    ASSERT_EQ(App::Achievements.size(), std::size(rows));
    std::set<std::string> servicesIds;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const AchievementClass& a = App::Achievements[i];
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(a.ID, rows[i].id);
        EXPECT_EQ(a.Value, rows[i].value);
        EXPECT_EQ(a.TrophyImage, int(i));
        EXPECT_EQ(a.GameCenterOnly, rows[i].gameCenterOnly);
        EXPECT_EQ(a.GameServicesID.empty(), rows[i].gameCenterOnly);
        // Rows without a services id are left out of the duplicate check, since the six of them
        // share the empty string and would collide. For the others, insert reports false in second
        // when the id was already used.
        if (!a.GameServicesID.empty()) {
            EXPECT_TRUE(servicesIds.insert(a.GameServicesID).second);
        }
        EXPECT_FALSE(a.Name.empty());
        EXPECT_FALSE(a.Description.empty());
        EXPECT_FLOAT_EQ(a.Progress, 0.0f);
        EXPECT_FALSE(a.LocalReported);
    }
    EXPECT_EQ(App::Achievements[0].Name, "Baby Steps");
    EXPECT_EQ(App::Achievements[3].Description, "1 person entered your code");
}

TEST(AppConfig, UnlockPricesLanguagesAndSisterApps) {
    const std::pair<const char*, int> prices[] = {{"Equipment0_1", 500},   {"Equipment0_2", 2500},
                                                  {"Equipment0_3", 5000},  {"Equipment0_4", 12000},
                                                  {"Equipment0_5", 20000}};
    // The sizes must match before the loop indexes both lists together.
    ASSERT_EQ(App::Unlocks.size(), std::size(prices));
    for (size_t i = 0; i < std::size(prices); ++i) {
        EXPECT_EQ(App::Unlocks[i].Name, prices[i].first);
        EXPECT_EQ(App::Unlocks[i].Value, prices[i].second);
    }
    EXPECT_EQ(App::SupportedLanguages,
              (std::vector<std::string>{"English", "Spanish", "French", "Chinese"}));

    ASSERT_EQ(App::MoreApps.size(), 6u);
    std::set<std::string> pictures;
    for (const MoreApp& app : App::MoreApps) {
        EXPECT_TRUE(pictures.insert(app.ImageName).second) << app.ImageName;
        EXPECT_FALSE(app.BundleIDGoogle.empty());
        EXPECT_EQ(app.BundleIDGoogle, app.BundleIDAmazon);
        EXPECT_TRUE(app.BundleIDWindowsStore.empty());
        EXPECT_TRUE(app.BundleIDWindowsPhone.empty());
        EXPECT_NE(app.BundleIDGoogle, "com.quorvane.football");
    }
}

TEST(AppConfig, InitializeFillsIdentityAndNamesTheFilesFolder) {
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / "qv_app_xdg";
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid afterwards. Later the pointer itself is only compared with null.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // Clears a folder left by an earlier test, so that the path checked at the end comes from this
    // start-up.
    engine::Device::SetPrivateFilesDir("");

    App::Initialize();
    App::InitializeMetadata();
    EXPECT_EQ(App::Name, "Football Quorvane");
    EXPECT_EQ(App::BundleID, App::BundleIDAndroid);
    // The same name appears in two more forms: "Football Quorvane" without its space here and for
    // multiplayer, and in lower case with a hyphen for the URL.
    EXPECT_EQ(App::SystemName, "FootballQuorvane");
    EXPECT_EQ(App::MultiplayerName, "FootballQuorvane");
    EXPECT_EQ(App::TarvolinURL, "football-quorvane");
    EXPECT_FALSE(App::IsPortrait);
    EXPECT_FALSE(App::AdGoogleRewardedID.empty());
    EXPECT_TRUE(App::AdAmazonID.empty());
    EXPECT_EQ(fs::path(engine::Device::PrivateFilesDir()), data / App::BundleID);

    // Tests the old pointer and not the saved text, so a variable that was set but empty is put
    // back as empty, and one that was unset is removed again.
    if (oldXdg) ::setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    // With an error code, a failed clean-up does not throw and so cannot fail the test.
    fs::remove_all(data, ec);
}

}  // namespace
