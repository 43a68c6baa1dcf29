// The game's equipment screen.
#include "match/game.h"
#include "platform/scene.h"

using namespace engine;

void Game::AddEquipmentMessages(MessagesOf<Game>& t) {}

void Game::BindEquipment(SceneBinder& b) {}
