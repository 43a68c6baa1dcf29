#include "launch/game_components.h"

#include "career/sports.h"
#include "framework/menus.h"
#include "framework/settings.h"
#include "launch/splash.h"
#include "match/game.h"
#include "platform/scene.h"
#include "services/remotes.h"

// The game's scripts register here as they are written (launch, framework, match, career,
// services). Front ends call this once after Engine::Init.
void RegisterGameComponents() {
    engine::ComponentRegistry::Register<Sports>("Sports");
    engine::ComponentRegistry::Register<Menus>("Menus");
    engine::ComponentRegistry::Register<Settings>("Settings");
    engine::ComponentRegistry::Register<Game>("Game");
    engine::ComponentRegistry::Register<Remotes>("Remotes");
    engine::ComponentRegistry::Register<BallCollision>("BallCollision");
    engine::ComponentRegistry::Register<Splash>("Splash");
}
