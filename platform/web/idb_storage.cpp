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

namespace web {
void PrepareStorage(std::function<void()> ready);
}  // namespace web

namespace {
constexpr const char* kFilesDir = "/files";  // the private files folder, on IndexedDB
constexpr const char* kIdFile = "/files/device-id";

// Each browser is a device of its own to the game server (its own player, its own secret):
// an id of random hex made at its first visit and kept among its files. A kept id that is not
// one of ours is made again.
void EnsureDeviceId() {
    std::string id;
    if (engine::files::ReadWholeFile(kIdFile, id)) {
        bool ok = id.size() == 35 && id.rfind("web", 0) == 0;
        for (size_t i = 3; ok && i < id.size(); ++i) ok = (id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f');
        if (ok) {
            engine::Device::SetId(id);
            return;
        }
        engine::Log::Warning("Saves: the kept device id is malformed; a new one is made");
    }
    unsigned char bytes[16];
    if (::getentropy(bytes, sizeof bytes) != 0) return;  // the build's default id stays
    static const char* const kHex = "0123456789abcdef";
    id = "web";
    for (unsigned char b : bytes) id += kHex[b >> 4], id += kHex[b & 15];
    engine::files::WriteFileSafely(kIdFile, id);
    engine::Device::SetId(id);
}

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
    if (ready) ready();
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
