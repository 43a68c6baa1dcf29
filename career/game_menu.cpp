// The game's start-up, main menu, ticker and the other main screens.
#include "match/game.h"
#include "platform/scene.h"

using namespace engine;

void Game::AddMenuMessages(MessagesOf<Game>& t) {}

void Game::BindMenu(SceneBinder& b) {}
