// The game's sounds on the desktop's mixer (SDL's dummy sound driver): what a season match
// plays reaches a channel, and a sound device that cannot be opened is one warning and a
// silent game. Runs without an X server or a sound card.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "tests/game_state.h"

#include "app/desktop/audio.h"
#include "app/desktop/frontend.h"
#include "app/desktop/session.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/media.h"
#include "tests/desktop_window.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {
constexpr int kW = 640, kH = 360;

class SoundTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fe = desktop_test::OpenWindow(kW, kH, true); }
    static void TearDownTestSuite() {
        fe.reset();
        SDL_Quit();
    }
    void SetUp() override {
        ASSERT_TRUE(fe) << "no window";
        game_state::Reset();
        data = game_state::TestDataFolder("qv-desktop-sound-");
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        game_state::Reset();
        fs::remove_all(data);
    }
    static inline std::unique_ptr<desktop::Frontend> fe;
    fs::path data;
};

headless::Options GameOptions(const fs::path& data) {
    headless::Options o;
    o.assetsDir = QV_ASSETS_DIR;
    fs::path generated = fs::path(QV_DESKTOP_BIN).parent_path().parent_path() / "generated";
    o.pictureDirs = {(generated / "pictures").string()};
    o.soundDirs = {(generated / "sounds").string()};
    o.scenes = {"scenes/game.json"};
    o.dataDir = data.string();
    return o;
}
}  // namespace

// A returning player's way into a season match and a few kicks, straight and wide, by mouse:
// the menu music, the taps, the countdown's beeps, the crowd's murmur, the kicks, the cheer
// and fireworks of a make and the boo of a miss each reach a channel of the mixer.
TEST_F(SoundTest, EverySoundOfASeasonMatchReachesTheMixer) {
    ASSERT_TRUE(fe->mixer().IsOpen()) << "the dummy driver opens";
    std::string error;
    ASSERT_TRUE(desktop::StartGame(GameOptions(data), true, error, [] { desktop::PrepareReturningPlayer("Kicker"); }))
        << error;
    // The window's loop without the drawing: nothing here looks at the picture.
    auto frame = [] {
        fe->PumpEvents();
        Engine::RunFrame(1.0f / 60);
        fe->UpdateAudio();
    };
    auto heard = [](const std::string& clip) { return fe->mixer().Heard().count(clip) > 0; };
    auto heardAny = [&](std::initializer_list<const char*> clips) {
        for (const char* c : clips)
            if (heard(c)) return true;
        return false;
    };
    std::string missing;
    ASSERT_TRUE(desktop::StartSeasonMatch(*fe, frame, missing)) << "no " << missing;
    for (int i = 0; i < 6 * 60; ++i) frame();  // the countdown
    // Swipes straight at the posts and swipes far to the side, until both a make and a miss
    // were heard.
    for (int kick = 0; kick < 10 && !(heard("CrowdCheer") && heard("CrowdBoo")); ++kick) {
        const int x = kW / 2, y = kH - 60, drift = kick % 2 == 0 ? 0 : 9;
        desktop::PushMouseMotion(x, y);
        desktop::PushMouseButton(true, x, y);
        frame();
        for (int step = 1; step <= 12; ++step) {
            desktop::PushMouseMotion(x + step / 4 + step * drift, y - step * 18);
            frame();
        }
        desktop::PushMouseButton(false, x + 3 + 12 * drift, y - 12 * 18);
        for (int i = 0; i < 4 * 60; ++i) frame();
    }
    for (const char* clip : {"MenuMusic", "Tap", "BeepLow", "BeepHigh", "CrowdLoop", "CrowdCheer", "CrowdBoo"})
        EXPECT_TRUE(heard(clip)) << clip;
    EXPECT_TRUE(heardAny({"Kick1", "Kick2", "Kick3"})) << "a kick";
    EXPECT_TRUE(heardAny({"Fireworks1", "Fireworks2", "Fireworks3"})) << "the fireworks of a make";
    desktop::StopGame();
}

// Without a sound device the mixer says so once, and the game's sounds cost nothing more.
TEST_F(SoundTest, ASoundDeviceThatWillNotOpenIsOneWarning) {
    const std::string driver = getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "";
    fe->mixer().Close();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Log::TakeLines();
    desktop::Mixer mixer;
    std::string error;
    EXPECT_FALSE(mixer.Open(error));
    EXPECT_FALSE(error.empty());
    std::string error2;
    ASSERT_TRUE(desktop::StartGame(GameOptions(data), true, error2, [] { desktop::PrepareReturningPlayer("Kicker"); }))
        << error2;
    for (int i = 0; i < 120; ++i) {
        Engine::RunFrame(1.0f / 60);
        mixer.Update();
    }
    desktop::StopGame();
    int warnings = 0;
    for (const auto& l : Log::TakeLines())
        if (l.level == LogLevel::Warning && l.text.find("sound") != std::string::npos) {
            ++warnings;
            EXPECT_EQ(l.text.rfind("No sound: the sound device could not be opened (", 0), 0u) << l.text;
        }
    EXPECT_EQ(warnings, 1);
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
    EXPECT_TRUE(fe->mixer().Open(error)) << error;
}
