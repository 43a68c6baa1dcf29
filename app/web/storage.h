// The player's files in the browser. The storage backend (platform/web) mounts the private
// files folder on the browser's own storage and calls `ready` once the files saved in an
// earlier visit are in place; the game starts only then, so its first read of the save
// store sees them.
#pragma once
#include <functional>

namespace web {
void PrepareStorage(std::function<void()> ready);
}  // namespace web
