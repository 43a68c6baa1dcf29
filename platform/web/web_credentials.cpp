// The browser's credential store. The secrets are sealed with AES-GCM (256-bit key, a fresh
// random 12-byte IV for every write) by the browser's own crypto.subtle and kept in an
// IndexedDB database of their own, "qv-credentials": the key is made by the browser as a
// non-extractable CryptoKey and stored as itself, so its bytes never reach the page's script;
// beside it the last sealed store (its IV and ciphertext). Nothing of it is in the private
// files folder or in localStorage.
//
// The browser seals asynchronously and the game asks synchronously, so the store is opened
// once before the game starts, held in memory, and Load answers from memory. Save and Remove
// change memory at once and queue a seal and a write of the whole store; the writes happen
// in order and a failed one is one warning. A store that does not open (another key, damaged
// data, no IndexedDB) is one warning and an empty store.
#ifdef __EMSCRIPTEN__
#include "platform/web/web_credentials.h"

#include <emscripten.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/credentials.h"
#include "platform/credentials_format.h"
#include "platform/device.h"
#include "platform/log.h"

namespace {
using Secrets = std::map<std::string, std::string>;

void Wipe(std::string& s) {
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

Secrets& Store() {
    static Secrets secrets;
    return secrets;
}

std::function<void()>& Opened() {
    static std::function<void()> opened;
    return opened;
}

using engine::Credentials::format::Deserialize;
using engine::Credentials::format::Serialize;

void Forget(Secrets& secrets) {
    for (auto& entry : secrets) Wipe(entry.second);
    secrets.clear();
}

// The files of the store this game kept before the browser sealed it: they cannot be
// opened any more, and a key among the files is what the browser's store keeps out of reach.
void RemoveOldFiles() {
    for (const char* file : {"credentials.key", "credentials.dat"})
        ::unlink((engine::Device::PrivateFilesDir() + "/" + file).c_str());
}
}  // namespace

extern "C" {
// The store was read: `status` 1 with the clear store in `data`, 0 when there was none yet,
// -1 when it could not be opened (`why` says what went wrong).
EMSCRIPTEN_KEEPALIVE void qv_credentials_opened(int status, const char* data, int size, const char* why) {
    Forget(Store());
    if (status > 0) {
        std::string clear(data, size_t(size));
        if (!Deserialize(clear, Store())) {
            Forget(Store());
            engine::Log::Warning("Credentials: the credential store is damaged; it starts empty");
        }
        Wipe(clear);
    } else if (status < 0) {
        engine::Log::Warning(std::string("Credentials: the credential store cannot be opened (") + why +
                             "); it starts empty");
    }
    RemoveOldFiles();
    auto opened = std::move(Opened());
    Opened() = nullptr;
    if (opened) opened();
}

// For the browser tests: 1 when the store holds `secret` under `name` (the page's script
// never sees a secret itself).
EMSCRIPTEN_KEEPALIVE int qv_credentials_holds(const char* name, const char* secret) {
    auto it = Store().find(name);
    return it != Store().end() && it->second == secret;
}

EMSCRIPTEN_KEEPALIVE void qv_credentials_write_failed(const char* why) {
    engine::Log::Warning(std::string("Credentials: the browser's storage refused a write (") + why + ")");
}
}

// Opens the database, makes the key at the first visit and opens the last sealed store;
// tells qv_credentials_opened. Module.qvCredentialsWrite(bytes) seals and writes a store,
// each write after the one before; Module.qvCredentialsWritten is the last of them, for a
// test that waits for the writes.
EM_JS(void, qv_credentials_start, (), {
    function cString(text) {
        var size = lengthBytesUTF8(text) + 1;
        var p = _malloc(size);
        stringToUTF8(text, p, size);
        return p;
    }
    var done = false;
    function report(status, bytes, why) {
        if (done) return;
        done = true;
        var size = bytes ? bytes.length : 0;
        var data = _malloc(size + 1);
        if (bytes) HEAPU8.set(bytes, data);
        var text = cString(String(why || ""));
        _qv_credentials_opened(status, data, size, text);
        HEAPU8.fill(0, data, data + size);
        if (bytes) bytes.fill(0);
        _free(data);
        _free(text);
    }
    function request(r) {
        return new Promise(function(resolve, reject) {
            r.onsuccess = function() { resolve(r.result); };
            r.onerror = function() { reject(r.error); };
        });
    }
    var db = null, key = null;
    function put(value, name) {
        var tx = db.transaction("store", "readwrite");
        tx.objectStore("store").put(value, name);
        return new Promise(function(resolve, reject) {
            tx.oncomplete = function() { resolve(); };
            tx.onerror = tx.onabort = function() { reject(tx.error || new Error("aborted")); };
        });
    }
    function seal(clear) {
        var iv = crypto.getRandomValues(new Uint8Array(12));
        return crypto.subtle.encrypt({ name: "AES-GCM", iv: iv }, key, clear).then(function(sealed) {
            clear.fill(0);
            return put({ iv: iv, data: new Uint8Array(sealed) }, "secrets");
        }, function(e) {
            clear.fill(0);
            throw e;
        });
    }
    var ready;  // the open, which every write waits for
    Module.qvCredentialsWritten = Promise.resolve();
    Module.qvCredentialsWrite = function(clear) {
        Module.qvCredentialsWritten = Module.qvCredentialsWritten.then(function() { return ready; }).then(function() {
            if (db && key) return seal(clear);
            clear.fill(0);  // no storage, as the open said: the secrets last for this visit
        }).catch(function(e) {
            clear.fill(0);
            var text = cString(String(e && e.name || e));
            _qv_credentials_write_failed(text);
            _free(text);
        });
    };
    ready = new Promise(function(resolve) {
        if (typeof indexedDB === "undefined" || !crypto || !crypto.subtle) throw new Error("no IndexedDB or crypto.subtle");
        var open = indexedDB.open("qv-credentials", 1);
        open.onupgradeneeded = function() { open.result.createObjectStore("store"); };
        resolve(request(open));
    }).then(function(opened) {
        db = opened;
        var tx = db.transaction("store", "readonly");
        return Promise.all([request(tx.objectStore("store").get("key")), request(tx.objectStore("store").get("secrets"))]);
    }).then(function(found) {
        var stored = found[0], sealed = found[1];
        if (stored instanceof CryptoKey) {
            key = stored;
            if (!sealed) return report(0);
            if (!(sealed.iv instanceof Uint8Array) || !(sealed.data instanceof Uint8Array)) return report(-1, null, "damaged");
            return crypto.subtle.decrypt({ name: "AES-GCM", iv: sealed.iv }, key, sealed.data).then(function(clear) {
                report(1, new Uint8Array(clear));
            }, function(e) {
                report(-1, null, "it fails its integrity check");
            });
        }
        // The first visit (or a key gone): a new key, and whatever was sealed under another is lost.
        return crypto.subtle.generateKey({ name: "AES-GCM", length: 256 }, false, ["encrypt", "decrypt"]).then(function(made) {
            return put(made, "key").then(function() {
                key = made;
                report(sealed ? -1 : 0, null, "its key is gone");
            });
        });
    }).catch(function(e) {
        report(-1, null, e && e.name || e);
    });
});

EM_JS(void, qv_credentials_write, (const char* data, int size), {
    Module.qvCredentialsWrite(HEAPU8.slice(data, data + size));
});

namespace web {
void OpenCredentials(std::function<void()> opened) {
    Opened() = std::move(opened);
    qv_credentials_start();
}
}  // namespace web

namespace engine::Credentials {
namespace {
void WriteStore() {
    std::string clear = Serialize(Store());
    qv_credentials_write(clear.data(), int(clear.size()));
    Wipe(clear);
}
}  // namespace

bool Save(const std::string& name, const std::string& secret) {
    auto& kept = Store()[name];
    Wipe(kept);
    kept = secret;
    WriteStore();
    return true;
}

std::optional<std::string> Load(const std::string& name) {
    auto it = Store().find(name);
    if (it == Store().end()) return std::nullopt;
    return it->second;
}

bool Remove(const std::string& name) {
    auto it = Store().find(name);
    if (it == Store().end()) return true;
    Wipe(it->second);
    Store().erase(it);
    WriteStore();
    return true;
}

}  // namespace engine::Credentials
#endif  // __EMSCRIPTEN__
