// The game's season and playoff screens.
#include "match/game.h"
#include "platform/scene.h"

using namespace engine;

void Game::AddSeasonMessages(MessagesOf<Game>& t) {}

void Game::BindSeason(SceneBinder& b) {}
