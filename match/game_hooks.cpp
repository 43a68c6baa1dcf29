// Hand-over point: every call the match makes into the framework (menus, popups, fades, sounds,
// localization), the career (equipment, season, playoffs, game over) and the online services
// (real-time messages, achievements, player name) goes through one of these. Until those
// subsystems are wired in, each body is the smallest stand-in that keeps a match playable.
#include <fmt/format.h>

#include "match/game.h"
#include "platform/device.h"
#include "platform/log.h"

void Game::CheckButtons() {}

// The framework reports 163 when the device gives no density; the stand-in does the same.
float Game::ScreenDpi() {
    float dpi = engine::Device::Dpi();
    return dpi > 0 ? dpi : 163.0f;
}

void Game::ShowMenu(const std::string& name) {}
void Game::HideMenu(const std::string& name) {}
void Game::RestartMenus() {}
void Game::ShowScreen(const std::string& name) {}
void Game::ShowPopup(const std::string& head, const std::string& body) {}

// Without the language files a key stands for its own text.
std::string Game::Localize(const std::string& key) { return key; }

void Game::FadeAudio(const std::string& source, float volume, float speed) {}
void Game::RestartMusic() {}

// The framework's effects source is not there yet: the kick source plays the effect.
void Game::PlayEffect(const std::string& clip, float volume) {
    if (KickSource && !clip.empty()) KickSource->PlayOneShot(clip, volume);
}

// The framework's LoadGame is the only mode change; until it exists, say so.
void Game::StartLoadGame(int mode) { engine::Log::Warning(fmt::format("LoadGame({}) has no receiver yet", mode)); }

// The real-time service is not bound on this platform; the send stays silent.
void Game::SendRealtime(const std::string& object, const std::string& method, const std::string& data, bool important) {}

void Game::GameOver() { GameEnded = true; }
void Game::ReportAchievement(const std::string& id, float progress) {}
std::string Game::BallTexture(int type) { return fmt::format("Ball{}", type); }
int Game::PopularityTotal() { return 0; }
std::string Game::PlayerName() { return ""; }
std::string Game::SeasonMatchNames() { return YourName + "," + OppName; }
void Game::RecomputeSeasonDivisionPage() {}
void Game::PlayoffsFoundPerson(const std::string& name) {}
void Game::PlayoffsReset() {}
void Game::StartMenuTutorial() {}
void Game::StartPrizeCounter() {}
void Game::RateApp() {}
void Game::RunInterstitial() {}
void Game::Vibrate() {}
