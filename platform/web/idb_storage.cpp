// The player's files in the browser: the private files folder is mounted on IndexedDB
// (emscripten's IDBFS) and filled from it before the game starts, so its first read of the
// save store sees the files of the last visit. The game writes through platform/files as
// everywhere (a temporary file, then a rename); each finished write asks for a sync to
// IndexedDB, and syncs asked while one runs are folded into one more after it. The page
// going out of sight syncs once more. Without IndexedDB (a private window that refuses it)
// the game still plays, its files kept for this visit only. The folder also keeps the
// browser's own device id.
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/web/web_credentials.h"

namespace web {
void PrepareStorage(std::function<void()> ready);
}  // namespace web

namespace {
constexpr const char* kFilesDir = "/files";  // the private files folder, on IndexedDB
constexpr const char* kIdFile = "/files/device-id";

// Each browser is a device of its own to the game server (its own player, its own secret):
// an id made at its first visit and kept among its files.
void EnsureDeviceId() { engine::Device::UseKeptId(kIdFile, "web"); }

std::function<void()>& Ready() {
    static std::function<void()> ready;
    return ready;
}
}  // namespace

extern "C" {
// The first sync from IndexedDB ended; `stored` is 0 when the browser's storage is not there.
EMSCRIPTEN_KEEPALIVE void qv_storage_ready(int stored) {
    if (!stored) engine::Log::Warning("Saves: the browser's storage is unavailable; this visit's progress is not kept");
    EnsureDeviceId();
    auto ready = std::move(Ready());
    Ready() = nullptr;
    web::OpenCredentials(std::move(ready));  // the game starts once its credentials are open too
}
}

// Mounts `dir` on IndexedDB and reads what it holds; tells qv_storage_ready when done. The
// page's counters Module.qvSyncsDone and Module.qvSyncing let a test wait for a sync.
EM_JS(void, qv_storage_mount, (const char* dir), {
    var path = UTF8ToString(dir);
    Module.qvSyncsDone = 0;
    Module.qvSyncing = false;
    Module.qvSyncAgain = false;
    Module.qvSyncSaves = function() {
        if (!Module.qvStorageMounted) return;
        if (Module.qvSyncing) {
            Module.qvSyncAgain = true;
            return;
        }
        Module.qvSyncing = true;
        FS.syncfs(false, function(err) {
            if (err) console.warn("Saves: the browser's storage refused a write: " + err);
            Module.qvSyncing = false;
            Module.qvSyncsDone++;
            if (Module.qvSyncAgain) {
                Module.qvSyncAgain = false;
                Module.qvSyncSaves();
            }
        });
    };
    try {
        FS.mkdirTree(path);
        FS.mount(IDBFS, {}, path);
    } catch (e) {
        console.warn("Saves: cannot mount the browser's storage: " + e);
        _qv_storage_ready(0);
        return;
    }
    FS.syncfs(true, function(err) {
        if (err) console.warn("Saves: cannot read the browser's storage: " + err);
        Module.qvStorageMounted = !err;
        document.addEventListener("visibilitychange", function() {
            if (document.visibilityState === "hidden") Module.qvSyncSaves();
        });
        _qv_storage_ready(err ? 0 : 1);
    });
});

EM_JS(void, qv_storage_sync, (), {
    if (Module.qvSyncSaves) Module.qvSyncSaves();
});

namespace web {
void PrepareStorage(std::function<void()> ready) {
    Ready() = std::move(ready);
    // One fixed folder: the package name that would place the default one is set only later,
    // by the launch scene.
    engine::Device::SetPrivateFilesDir(kFilesDir);
    engine::files::SetChangeObserver([](const std::string&) { qv_storage_sync(); });
    qv_storage_mount(kFilesDir);
}
}  // namespace web
#endif  // __EMSCRIPTEN__
