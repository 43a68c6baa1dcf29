// The game's game-over sequence and rewards.
#include "match/game.h"
#include "platform/scene.h"

using namespace engine;

void Game::AddGameOverMessages(MessagesOf<Game>& t) {}

void Game::BindGameOver(SceneBinder& b) {}
