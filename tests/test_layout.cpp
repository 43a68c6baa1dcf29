// The game's screens laid out at every window size the desktop meets, from 800 x 600 to
// 3840 x 2160 and from 4:3 to 21:9: widgets that sit side by side (an icon and its number, a
// division's name and its clubs, the wind readout and the score bar) never cover each other,
// and widgets that belong in a frame (the unlock button in its drawer, the bracket in its
// panel, the page arrows) stay inside it. Played headless through a new player's way.
#include <gtest/gtest.h>

#include "game_state.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/headless_runner.h"
#include "career/saver.h"
#include "career/sports.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/widgets.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

headless::Options GameOptions(const fs::path& data) {
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    o.pictureDirs = {std::string(QV_GENERATED_DIR) + "/pictures"};
    o.soundDirs = {std::string(QV_GENERATED_DIR) + "/sounds"};
    o.scenes = {"scenes/game.json"};
    o.dataDir = data.string();
    return o;
}

// Where a widget lands on the screen (pixels, origin bottom-left): its rectangle through the
// camera of its canvas; a flat mesh (the wind arrow) through the camera of its layer.
Rect WidgetRect(const Object* o) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    auto add = [&](Vec3 s) { x0 = std::min(x0, s.x), y0 = std::min(y0, s.y), x1 = std::max(x1, s.x), y1 = std::max(y1, s.y); };
    if (o->Get<MeshRenderer>()) {
        Object* camObj = Engine::Find(o->layer == 9 ? "CameraWind" : "Camera");
        Camera* cam = camObj ? camObj->Get<Camera>() : nullptr;
        if (!cam) return {};
        for (float fx : {-0.5f, 0.5f})
            for (float fy : {-0.5f, 0.5f}) add(cam->WorldToScreenPoint(o->transform.TransformPoint({fx, fy, 0})));
        return {x0, y0, x1 - x0, y1 - y0};
    }
    Canvas* c = UI::CanvasOf(o);
    if (!c || c->screenSpace || !c->camera()) return UI::ScreenRect(o);
    Vec2 size = o->rect.sizeDelta, pivot = o->rect.pivot;
    for (float fx : {0.0f, 1.0f})
        for (float fy : {0.0f, 1.0f})
            add(c->camera()->WorldToScreenPoint(o->transform.TransformPoint({(fx - pivot.x) * size.x, (fy - pivot.y) * size.y, 0})));
    return {x0, y0, x1 - x0, y1 - y0};
}

// Rectangles that share more than a pixel's sliver.
bool Overlap(Rect a, Rect b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 1 && h > 1;
}
bool Inside(Rect in, Rect frame) {
    return in.x >= frame.x - 1 && in.y >= frame.y - 1 && in.x + in.width <= frame.x + frame.width + 1 &&
           in.y + in.height <= frame.y + frame.height + 1;
}
std::string Show(Rect r) { return fmt::format("({:.0f}, {:.0f}) {:.0f} x {:.0f}", r.x, r.y, r.width, r.height); }

// The named widget when it is showing; "A|B" names either of two (the player's side).
Object* Shown(const std::string& names) {
    for (const std::string& name : engine::text::Split(names, '|')) {
        Object* o = Engine::FindIncludingInactive(name);
        if (o && o->activeInHierarchy()) return o;
    }
    return nullptr;
}

enum class Rule { Apart, Inside };
struct Pair {
    const char* screen;  // the shot it is checked on
    const char* a;
    Rule rule;
    const char* b;  // for Inside: the frame
};

// Siblings that must not cover each other, and widgets that must stay in their frames.
const std::vector<Pair> kPairs = {
    {"main", "TickerCoinIcon", Rule::Apart, "TickerCurrency"},
    {"main", "TickerPlusIcon", Rule::Apart, "TickerCurrency"},
    {"main", "TickerFriendsIcon", Rule::Apart, "TickerFriends"},
    {"main", "TickerPopularityIcon", Rule::Apart, "TickerPopularity"},
    {"main", "TickerPopularityIcon", Rule::Apart, "TickerPopularityLabel"},
    {"main", "TickerLevel", Rule::Apart, "TickerLevelBack"},
    {"store", "LoadingText", Rule::Inside, "LoadingPanel"},
    {"store", "LoadingWheel", Rule::Inside, "LoadingPanel"},
    {"store", "StorePrizeLabel", Rule::Inside, "LoadingPanel"},
    {"name", "LoginHint", Rule::Inside, "LoginPanel"},
    {"name", "LoginHint", Rule::Apart, "LoginNameBox"},
    {"name", "LoginHint", Rule::Apart, "LoginSubmit"},
    {"name", "LoginCaret", Rule::Inside, "LoginNameBox"},
    {"after-name", "SeasonNTitle", Rule::Inside, "SeasonNPanel"},  // Enter took the name; the season opens
    {"equipment", "EquipmentUnlock", Rule::Inside, "EquipmentUnlockDrawer"},
    {"equipment", "EquipmentUnlockCost", Rule::Inside, "EquipmentUnlockDrawer"},
    {"equipment", "EquipmentUnlockDrawer", Rule::Apart, "EquipmentHeader"},
    {"equipment", "EquipmentUnlockDrawer", Rule::Apart, "EquipmentPanel"},
    {"achievements", "AchievementsArrowLeft", Rule::Inside, "AchievementsPanel"},
    {"achievements", "AchievementsArrowRight", Rule::Inside, "AchievementsPanel"},
    {"achievements", "AchievementsArrowLeft", Rule::Apart, "AchievementsRow2"},
    {"playoffs", "PlayoffsPrizeAmount", Rule::Inside, "PlayoffsPanel"},
    {"playoffs", "PlayoffsPrizeLabel", Rule::Apart, "PlayoffsTitle"},
    {"playoffs", "PlayoffsNames1", Rule::Inside, "PlayoffsColumn1"},
    {"playoffs", "PlayoffsNames2", Rule::Inside, "PlayoffsColumn2"},
    {"playoffs", "PlayoffsNames3", Rule::Inside, "PlayoffsColumn3"},
    {"playoffs", "PlayoffsColumn3", Rule::Inside, "PlayoffsPanel"},
    {"season-new", "SeasonNDivision1", Rule::Apart, "SeasonNTeamButton0"},
    {"season-new", "SeasonNDivision1", Rule::Apart, "SeasonNTeamButton4"},
    {"season-new", "SeasonNDivision3", Rule::Apart, "SeasonNTeamButton15"},
    {"season-new", "SeasonNTeamName11", Rule::Inside, "SeasonNTeamButton11"},
    {"season", "SeasonRStandingsDivisions0", Rule::Apart, "SeasonRStandingsBack0"},
    {"season", "SeasonRStandingsDivisions1", Rule::Apart, "SeasonRStandingsBack1"},
    {"season", "SeasonRStandingsDivisions1", Rule::Apart, "SeasonRStandingsBack0"},
    {"season", "SeasonRStandingsTeams0", Rule::Inside, "SeasonRStandingsBack0"},
    {"season", "SeasonRPrizeAmount", Rule::Inside, "SeasonROppPanel"},
    {"match", "ScoreWindNumber", Rule::Apart, "ScorePanel"},
    {"match", "ScoreWindLabel", Rule::Apart, "ScorePanel"},
    {"match", "WindArrowMesh", Rule::Apart, "ScorePanel"},
    {"match", "ScoreWindNumber", Rule::Apart, "Pause"},
    {"match", "NameLeft", Rule::Apart, "ScoreClockBack"},
    {"match", "NameRight", Rule::Apart, "ScoreClockBack"},
    {"match", "ScoreLeft", Rule::Apart, "ScoreClockBack"},
    {"match", "ScoreRight", Rule::Apart, "ScoreClockBack"},
    {"points", "ScorePointsLeft|ScorePointsRight", Rule::Apart, "ScorePanel"},
    {"match", "ScoreMarkLeft|ScoreMarkRight", Rule::Inside, "ScorePanel"},
};

// A new player's way to every checked screen, with a shot wherever the pairs are looked at.
const char* kWay =
    "seconds 2\npress Popup1\npress TickerGetMore\nseconds 1\nshot main\npress StorePrize\nframes 3\nshot store\n"
    "seconds 2.5\npress MainPlay\nseconds 1\npress PlaySeason\nframes 2\nshot name\nkey done\nframes 2\n"
    "shot after-name\nseconds 1\npress MainEquipment\nseconds 1\npress EquipmentArrowRight\nseconds 1\nshot equipment\n"
    "press MainTrophies\nseconds 1\npress AccoladesAchievements\nseconds 1\nshot achievements\n"
    "press MainPlay\nseconds 1\npress PlayPlayoffs\nseconds 1\nshot playoffs\n"
    "press MainPlay\nseconds 1\npress PlaySeason\nseconds 1\nshot season-new\npress SeasonNTeamButton3\nseconds 1\n"
    "shot season\npress SeasonRPlay\nseconds 6\nshot match\nmake\nseconds 1.3\nshot points\n";

Game* TheGame() {
    Object* camera = Engine::Find("Camera");
    return camera ? camera->Get<Game>() : nullptr;
}

// Sends the player's ball flying through the middle of the posts a second from now, the
// camera following it as it follows a kick.
bool MakeAKick() {
    Game* game = TheGame();
    if (!game || !game->Ball) return false;
    game->StopRoutine("DetectResult");
    game->Ball->transform.SetPosition({0, 4, 30});
    auto* body = game->Ball->Get<Rigidbody>();
    body->velocity = {0, 0, 17};
    body->useGravity = false;
    body->isKinematic = false;
    game->StartRoutine("DetectResult", game->DetectResult());
    game->StartRoutine("CameraTrack", game->CameraTrack(game->Ball));
    return true;
}

// Each burst of fireworks, at the lowest and the highest of the heights a make gives it, is
// on the screen below the score bar, as the match camera sees it just after the make.
void CheckFireworks(std::vector<std::string>& faults) {
    Game* game = TheGame();
    Object* camObj = Engine::Find("Camera");
    Object* bar = Shown("ScorePanel");
    if (!game || !camObj || !bar) return faults.push_back("points: no game, camera or score bar");
    Camera* cam = camObj->Get<Camera>();
    const Rect barRect = WidgetRect(bar);
    const float W = float(Device::ScreenWidth());
    for (size_t i = 0; i < game->Fireworks.size(); ++i) {
        if (!game->Fireworks[i]) continue;
        Vec3 p = game->Fireworks[i]->object()->transform.position();
        // Heights as the make draws them: 54 to 64 for the first burst, 44 to 57 for the others.
        for (float y : i == 0 ? std::vector<float>{54, 64} : std::vector<float>{44, 57}) {
            Vec3 s = cam->WorldToScreenPoint({p.x, y, p.z});
            if (s.z <= 0 || s.x < 0 || s.x > W || s.y < 0 || s.y > barRect.y)
                faults.push_back(fmt::format("points: fireworks {} at height {} lands at ({:.0f}, {:.0f}), "
                                             "not on the screen below the score bar {}",
                                             i, y, s.x, s.y, Show(barRect)));
        }
    }
}

// After a make: "+1" rises over the player's score, on the side the mark is on.
void CheckPoints(std::vector<std::string>& faults) {
    Game* game = TheGame();
    if (!game) return faults.push_back("points: no game");
    if (game->YourScore != 1) faults.push_back(fmt::format("points: the make scored {}", game->YourScore));
    const char* mine = game->YouLeft ? "ScorePointsLeft" : "ScorePointsRight";
    const char* theirs = game->YouLeft ? "ScorePointsRight" : "ScorePointsLeft";
    Object* points = Shown(mine);
    if (!points || points->Get<Text>()->text != "+1")
        faults.push_back(fmt::format("points: {} does not show +1", mine));
    if (Shown(theirs)) faults.push_back(fmt::format("points: {} shows on the opponent's side", theirs));
    if (!Shown(game->YouLeft ? "ScoreMarkLeft" : "ScoreMarkRight") || Shown(game->YouLeft ? "ScoreMarkRight" : "ScoreMarkLeft"))
        faults.push_back("points: the mark is not on the player's side alone");
    if (points && !Inside(WidgetRect(points), WidgetRect(Shown("ScorePanel"))) && WidgetRect(points).y < 0)
        faults.push_back("points: the points are off the screen");
}

// The name screen: the suggested name followed by the caret (drawn after the see-through
// name, so it sits where the next letter goes), over a hint that typing works.
void CheckCaret(std::vector<std::string>& faults) {
    Object* name = Shown("LoginName");
    Object* caret = Shown("LoginCaret");
    if (!name || !caret) return faults.push_back("name: no name or caret");
    const std::string want = "<color=#00000000>" + name->Get<Text>()->text + "</color>";
    const std::string& got = caret->Get<Text>()->text;
    if (got != want + "|" && got != want + " ") faults.push_back("name: the caret reads \"" + got + "\"");
    Object* hint = Shown("LoginHint");
    if (!hint || hint->Get<Text>()->text.empty()) faults.push_back("name: no hint");
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        game_state::Reset();
        data = game_state::TestDataFolder("qv-layout-");
    }
    void TearDown() override {
        game_state::Reset();
        fs::remove_all(data);
    }
    fs::path data;
};
}  // namespace

TEST_F(LayoutTest, SiblingsStayApartAndFramedWidgetsInsideAtEveryWindowSize) {
    struct Size {
        int w, h;
    };
    const std::vector<Size> sizes = {{800, 600}, {1280, 720}, {1920, 1080}, {1280, 500}, {2520, 1080}, {3840, 2160}};
    for (const Size& size : sizes) {
        SCOPED_TRACE(fmt::format("{}x{}", size.w, size.h));
        game_state::Reset();
        const fs::path here = data / fmt::format("{}x{}", size.w, size.h);
        fs::create_directories(here);
        headless::Options o = GameOptions(here);
        std::map<std::string, int> checked;
        std::vector<std::string> faults;
        o.extraCommand = [&](const std::vector<std::string>& w, std::ostream&, bool& ok) {
            if (w[0] == "make") {  // the player's ball through the posts
                ok = MakeAKick();
                return true;
            }
            if (w[0] != "shot") return false;
            ok = true;
            if (w[1] == "points") CheckPoints(faults), CheckFireworks(faults);
            if (w[1] == "name") CheckCaret(faults);
            for (const Pair& p : kPairs) {
                if (w[1] != p.screen) continue;
                Object* a = Shown(p.a);
                Object* b = Shown(p.b);
                if (!a || !b) {
                    faults.push_back(fmt::format("{}: {} or {} is not showing", p.screen, p.a, p.b));
                    continue;
                }
                ++checked[p.screen];
                Rect ra = WidgetRect(a), rb = WidgetRect(b);
                if (p.rule == Rule::Apart && Overlap(ra, rb))
                    faults.push_back(fmt::format("{}: {} {} covers {} {}", p.screen, p.a, Show(ra), p.b, Show(rb)));
                if (p.rule == Rule::Inside && !Inside(ra, rb))
                    faults.push_back(fmt::format("{}: {} {} leaves {} {}", p.screen, p.a, Show(ra), p.b, Show(rb)));
            }
            return true;
        };
        headless::Runner runner(o);
        std::stringstream script, out;
        script << "screen " << size.w << " " << size.h << " 96\nlanguage English\nstart\n" << kWay;
        EXPECT_EQ(runner.RunScript(script, out), 0) << out.str();
        for (const std::string& f : faults) ADD_FAILURE() << f;
        for (const Pair& p : kPairs) EXPECT_GT(checked[p.screen], 0) << p.screen << " was never checked";
    }
}

// The more-games badge goes for good once the list was seen: the menus coming back (which
// restore every widget's authored state) do not bring it back, nor does the next start.
TEST_F(LayoutTest, TheMoreGamesBadgeIsGoneForGoodOnceSeen) {
    auto drawn = [] {
        Object* badge = Shown("MainMoreBadge");
        return badge && badge->Get<Image>() && badge->Get<Image>()->enabled;
    };
    const char* start = "screen 960 640 96\nstart\nseconds 2\n";
    {
        headless::Runner runner(GameOptions(data));
        game_state::RunScript(runner, std::string(start) +
                                          "press Popup1\npress TickerGetMore\nseconds 1\npress StorePrize\nseconds 3\n");
        EXPECT_TRUE(drawn()) << "a new list";
        game_state::RunScript(runner, "press MainGames\nseconds 1\n");
        EXPECT_FALSE(drawn()) << "seen";
        game_state::RunScript(runner, "press MainPlay\nseconds 1\npress MainEquipment\nseconds 1\n");
        EXPECT_FALSE(drawn()) << "the menus came back";
    }
    game_state::Reset();
    headless::Runner again(GameOptions(data));
    game_state::RunScript(again, start);
    EXPECT_FALSE(drawn()) << "the next start";
}

// Names of clubs, divisions and balls are read in the player's language like every other
// text; a name the language file lacks shows as it is.
TEST_F(LayoutTest, ClubDivisionAndBallNamesAreTranslated) {
    Saver::Open();
    Saver::Set("ViewedMenuTutorial", true);
    Saver::Set("PlayerName", std::string("Kicker"));
    Saver::Save();
    headless::Runner runner(GameOptions(data));
    game_state::RunScript(runner, "screen 960 640 96\nlanguage Spanish\nstart\nseconds 2\n"
                                  "press MainPlay\nseconds 1\npress PlaySeason\nseconds 1\n");
    auto text = [](const char* name) {
        Object* o = Engine::FindIncludingInactive(name);
        return o && o->Get<Text>() ? o->Get<Text>()->text : std::string("(none)");
    };
    struct Case {
        const char* widget;
        const char* shown;
    };
    for (const Case& c : {Case{"SeasonNTeamName0", "Yunques"}, Case{"SeasonNTeamName11", "Leñadores"},
                          Case{"SeasonNDivision0", "Granito"}})
        EXPECT_EQ(text(c.widget), c.shown) << c.widget;
    game_state::RunScript(runner, "press SeasonNTeamButton3\nseconds 1\n");
    EXPECT_NE(text("SeasonRStandingsTeams0").find("Dragones"), std::string::npos) << text("SeasonRStandingsTeams0");
    game_state::RunScript(runner, "press MainEquipment\nseconds 1\n");
    EXPECT_EQ(text("EquipmentName"), "NOVATO");
    EXPECT_EQ(Sports::Shown("Kicker"), "Kicker");
}
