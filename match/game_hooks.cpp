// Hand-over point: every call the match makes into the framework (menus, popups, fades, sounds,
// localization), the career (equipment, season, playoffs, game over) and the online services
// (real-time messages, achievements, player name) goes through one of these.
//
// The framework sits on this same object ("Camera"). The game's own screens (play, season,
// playoffs, tutorial, store prize counter) and the rating and advert calls are reached by
// name, receiver optional: each answers as soon as its section registers the message, and
// until then the match plays on without it.
#include <fmt/format.h>

#include "career/progress.h"
#include "career/sports.h"
#include "framework/loc.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "match/game.h"
#include "platform/log.h"

using namespace engine;

namespace {
// The framework instance of this scene, or none in a scene without menus.
Menus* Framework() { return Menus::Menu; }
}  // namespace

void Game::CheckButtons() {
    if (Menus* m = Framework()) m->CheckButtons();
}

// The framework's density setting; 163 until the framework has read the device.
float Game::ScreenDpi() { return Settings::DPI > 0 ? Settings::DPI : 163.0f; }

void Game::ShowMenu(const std::string& name) {
    if (Menus* m = Framework()) m->Sho(name);
}

void Game::HideMenu(const std::string& name) {
    if (Menus* m = Framework()) m->Hid(name);
}

void Game::RestartMenus() {
    if (Menus* m = Framework()) m->RestartMenus();
}

// "Season", "Playoffs" or "Play": the screen's own ShowSeason, ShowPlayoffs or ShowPlay.
void Game::ShowScreen(const std::string& name) { object()->SendMessage("Show" + name, {}, Receiver::Optional); }

void Game::ShowPopup(const std::string& head, const std::string& body) {
    if (Menus* m = Framework()) m->Popup(head, body);
}

std::string Game::Localize(const std::string& key) { return Loc::L(key); }

// "Music" or "Crowd": a volume ramp run by the framework.
void Game::FadeAudio(const std::string& source, float volume, float speed) {
    Ref<AudioSource> s = source == "Music" ? MusicSource : source == "Crowd" ? CrowdSource : Ref<AudioSource>{};
    if (!s) return;
    if (Menus* m = Framework()) m->FadeAudioAsync(s, volume, speed, false);
}

// Back in the menus the music starts again from its beginning.
void Game::RestartMusic() {
    if (!MusicSource) return;
    MusicSource->Stop();
    MusicSource->Play();
}

// The framework's effects player, silent when the player turned sounds off.
void Game::PlayEffect(const std::string& clip, float volume) {
    if (clip.empty() || Menus::MuteSounds) return;
    if (Menus::EffectsSource) Menus::EffectsSource->PlayOneShot(clip, volume);
    else if (KickSource) KickSource->PlayOneShot(clip, volume);  // a scene without the framework
}

void Game::StartLoadGame(int mode) {
    Menus* m = Framework();
    if (!m) {
        Log::Error(fmt::format("LoadGame({}): the scene has no framework", mode));
        return;
    }
    m->StartRoutine("LoadGame", m->LoadGame(mode));
}

void Game::SendRealtime(const std::string& object, const std::string& method, const std::string& data, bool important) {
    if (Menus* m = Framework()) m->GameCenterSend(object, method, data, important);
}

// GameOver, the clock's whistle, is the game-over screen's (career/game_over.cpp).

// One path for achievements and one for leaderboard scores, the framework's, as the game-over
// screen reports them: the store keeps the progress or the best value and the services post it.
void Game::ReportAchievement(const std::string& id, float progress) {
    if (Menus* m = Framework()) m->Achievement(id, progress);
}

void Game::ReportHighScore(const std::string& id, int score) { Menus::HighScore(id, score); }

void Game::StartMatchmaking(int mode) { object()->SendMessage("FindMatch", mode, Receiver::Required); }

void Game::OpenLeaderboards() { object()->SendMessage("ShowLeaderboards", {}, Receiver::Required); }

// The ball item's picture from the equipment table of the data script.
std::string Game::BallTexture(int type) {
    if (Sports* s = object()->Get<Sports>())
        if (!s->Equipment.empty() && type >= 0 && size_t(type) < s->Equipment[0].Items.size())
            return s->Equipment[0].Items[size_t(type)].Texture;
    return fmt::format("Ball{}", type);
}

int Game::PopularityTotal() { return Progression::PopularityTotal(); }

std::string Game::PlayerName() { return Menus::PlayerName; }

// "Player's club,this week's opponent club" of the season in progress.
std::string Game::SeasonMatchNames() {
    Sports* s = object()->Get<Sports>();
    if (!s) return YourName + "," + OppName;
    s->Ssn_Load();
    return s->ShownTeamName(s->Ssn_YourTeam()) + "," + s->ShownTeamName(s->Ssn_CurOpponent());  // as the score bar shows them
}

void Game::RecomputeSeasonDivisionPage() { object()->SendMessage("SeasonShowYourDivision", {}, Receiver::Optional); }

void Game::PlayoffsFoundPerson(const std::string& name) {
    if (Sports* s = object()->Get<Sports>()) s->Plf_FoundPerson(name);
}

void Game::PlayoffsReset() { Sports::Plf_Reset(); }

void Game::StartMenuTutorial() { object()->SendMessage("MenuTutorial", {}, Receiver::Optional); }
void Game::StartPrizeCounter() { object()->SendMessage("PrizeCounter", {}, Receiver::Optional); }
void Game::RateApp() { object()->SendMessage("RateApp", {}, Receiver::Optional); }
void Game::RunInterstitial() { object()->SendMessage("RunInterstitial", {}, Receiver::Optional); }

// Phones buzz on a post hit; the desktop and headless builds have nothing to buzz.
void Game::Vibrate() {}
