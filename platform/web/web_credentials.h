// The browser's credential store opens before the game starts (platform/web/idb_storage.cpp
// waits for it with the files): the browser's sealing is asynchronous and the store's answers
// are not, so the opened secrets are kept in memory from then on.
#pragma once
#include <functional>

namespace web {
// Reads and opens the store, then calls `opened`; a store that cannot be opened is one
// warning and an empty store.
void OpenCredentials(std::function<void()> opened);
}  // namespace web
