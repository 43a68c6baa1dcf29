// The framework's side of the game-server requests: the generic script call.
#include "framework/menus.h"
#include "services/server_call.h"

engine::Routine Menus::CallScript(std::string script, std::function<void(const std::vector<std::string>&)> returnFunction,
                                  std::function<void()> failFunction) {
    return CallServerScript(std::move(script), std::move(returnFunction), std::move(failFunction));
}
