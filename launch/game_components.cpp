#include "launch/game_components.h"

// The game's scripts register here as they are written (launch, framework, match, career,
// services). Front ends call this once after Engine::Init.
void RegisterGameComponents() {}
