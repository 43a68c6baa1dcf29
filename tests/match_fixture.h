// Shared set-up of the match tests: the small match scene of tests/data/scenes/match.json with
// a game script that records what it hands to the other subsystems.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "career/saver.h"
#include "launch/game_components.h"
#include "match/game.h"
#include "platform/device.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/physics.h"
#include "platform/resources.h"
#include "platform/time.h"

// The game script with its outward calls written down instead of carried out.
struct RecordingGame : Game {
    struct Sent { std::string method, data; };
    std::vector<Sent> sent;
    int gameOvers = 0;
    float dpi = 163;
    float ScreenDpi() override { return dpi; }
    void GameOver() override {
        ++gameOvers;
        GameEnded = true;
    }
    void SendRealtime(const std::string&, const std::string& method, const std::string& data, bool) override {
        sent.push_back({method, data});
    }
    std::vector<std::string> SentOf(const std::string& method) const {
        std::vector<std::string> out;
        for (auto& s : sent)
            if (s.method == method) out.push_back(s.data);
        return out;
    }
};

class MatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Log::SetEcho(false);
        engine::Engine::Init(true, 60);
        RegisterGameComponents();
        engine::ComponentRegistry::Register<RecordingGame>("Game");
        dir = std::filesystem::temp_directory_path() / ("qv_match_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        engine::Device::SetPrivateFilesDir(dir.string());
        engine::Prefs::Reload();
        Saver::ResetForTests();
        engine::Random::Seed(7);
        ResetMatchState();
        std::ifstream in(std::string(QV_TEST_DATA) + "/scenes/match.json");
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_TRUE(engine::Engine::LoadSceneFromText(text.str(), "match"));
        game = engine::Engine::Find("Camera")->Get<RecordingGame>();
        ASSERT_NE(game, nullptr);
        engine::Audio::TakePlayed();
    }
    void TearDown() override {
        engine::Engine::Shutdown();
        engine::Audio::TakePlayed();
        Saver::ResetForTests();
        std::filesystem::remove_all(dir);
    }
    static void ResetMatchState() {
        MatchState::GameMode = MatchState::LastMode = 0;
        MatchState::RandomSeed = 0;
        MatchState::IsSim = MatchState::IsSinglePlayer = true;
        MatchState::GameEnded = false;
        MatchState::RetainingRandomSeed = false;
        MatchState::MatchAction = MatchState::MatchActionOpp = "";
    }
    static void Frames(int n) { engine::Engine::RunFrames(n); }
    static void Seconds(double s) { Frames(int(s * 60 + 0.5)); }

    // A match against an opponent that never kicks, set up and past its countdown. Seed -5
    // puts the player on the left.
    void StartQuietMatch(int seed = -5) {
        MatchState::GameMode = 1;
        MatchState::IsSim = true;
        MatchState::RandomSeed = seed;
        game->StartRoutine("SetupGame", game->SetupGame(1));
        for (int i = 0; i < 600 && game->HoldAction; ++i) Frames(1);
        ASSERT_FALSE(game->HoldAction);
        game->StopRoutine("SwirlWind");
        game->StopRoutine("ExecuteSwirlWind");
        game->WindVector = {};
        game->WindStrength = 0;
    }
    // Faces the camera straight down the field so a kick pair equals its power.
    void FaceStraight() {
        engine::Vec3 c = game->object()->transform.position();
        game->object()->transform.SetPosition({0, c.y, c.z});
        game->ResetCamera();
    }
    // A ball already in flight, watched by the player's result routine.
    void Fly(engine::Vec3 at, engine::Vec3 velocity, bool gravity = false) {
        game->StopRoutine("DetectResult");
        game->Ball->transform.SetPosition(at);
        auto* body = game->Ball->Get<engine::Rigidbody>();
        body->velocity = velocity;
        body->useGravity = gravity;
        game->StartRoutine("DetectResult", game->DetectResult());
    }
    static int CountPlayed(const std::string& clip) {
        int n = 0;
        for (auto& s : engine::Audio::Played()) n += s.clip == clip;
        return n;
    }

    std::filesystem::path dir;
    RecordingGame* game = nullptr;
};
