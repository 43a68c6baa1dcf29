// The browser's credential store, sealed as on the desktop: the secrets in "credentials.dat"
// under a random key in "credentials.key", both in the private files folder, which lives in
// the browser's IndexedDB (platform/web/idb_storage.cpp) and never in localStorage. The seal
// is the portable XSalsa20-Poly1305 of platform/secretbox.h with a fresh nonce from the
// browser's crypto.getRandomValues for every write, and files go through the same atomic
// write as the saves. Unreadable or tampered data reads as absent.
#ifdef __EMSCRIPTEN__
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/credentials.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/secretbox.h"

namespace engine::Credentials {
namespace {
namespace box = engine::secretbox;

constexpr const char* kKeyFile = "credentials.key";
constexpr const char* kStoreFile = "credentials.dat";

std::string PathOf(const char* file) { return Device::PrivateFilesDir() + "/" + file; }

// The key, wiped from memory when it goes away.
struct Key {
    box::Key bytes{};
    ~Key() { box::Wipe(bytes.data(), bytes.size()); }
};

bool RandomFill(uint8_t* data, size_t size) {
    for (size_t at = 0; at < size; at += 256)  // getentropy gives at most 256 bytes at a time
        if (::getentropy(data + at, size - at < 256 ? size - at : 256) != 0) return false;
    return true;
}

bool LoadKey(Key& key, bool create) {
    std::string bytes;
    const bool read = files::ReadWholeFile(PathOf(kKeyFile), bytes);
    if (read && bytes.size() == key.bytes.size()) {
        std::memcpy(key.bytes.data(), bytes.data(), key.bytes.size());
        box::Wipe(bytes.data(), bytes.size());
        return true;
    }
    box::Wipe(bytes.data(), bytes.size());
    if (read) Log::Warning("Credentials: the store key is unreadable");
    if (!create) return false;
    if (!RandomFill(key.bytes.data(), key.bytes.size())) {
        Log::Error("Credentials: the browser gave no random numbers");
        return false;
    }
    std::string error;
    const bool ok = files::WriteFileSafely(
        PathOf(kKeyFile), std::string_view(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size()), &error);
    if (!ok) Log::Warning("Credentials: " + error);
    return ok;
}

// False only when a store exists but cannot be trusted; a missing store is an empty one.
bool ReadStore(box::Secrets& secrets) {
    std::string sealed;
    if (!files::ReadWholeFile(PathOf(kStoreFile), sealed)) return true;
    Key key;
    if (!LoadKey(key, false)) {
        Log::Warning("Credentials: stored credentials cannot be read without their key");
        return false;
    }
    auto opened = box::OpenStore(sealed, key.bytes);
    if (!opened) {
        Log::Warning("Credentials: the credential store failed its integrity check");
        return false;
    }
    secrets = std::move(*opened);
    return true;
}

bool WriteStore(const box::Secrets& secrets) {
    Key key;
    if (!LoadKey(key, true)) return false;
    box::Nonce nonce;
    if (!RandomFill(nonce.data(), nonce.size())) return false;
    std::string error;
    const bool ok = files::WriteFileSafely(PathOf(kStoreFile), box::SealStore(secrets, nonce, key.bytes), &error);
    if (!ok) Log::Warning("Credentials: " + error);
    return ok;
}

void WipeAll(box::Secrets& secrets) {
    for (auto& [name, secret] : secrets) box::Wipe(secret.data(), secret.size());
}
}  // namespace

bool Save(const std::string& name, const std::string& secret) {
    box::Secrets secrets;
    ReadStore(secrets);  // an untrustworthy store is replaced; its contents are lost anyway
    secrets[name] = secret;
    const bool ok = WriteStore(secrets);
    WipeAll(secrets);
    return ok;
}

std::optional<std::string> Load(const std::string& name) {
    box::Secrets secrets;
    if (!ReadStore(secrets)) return std::nullopt;
    auto it = secrets.find(name);
    std::optional<std::string> out;
    if (it != secrets.end()) out = it->second;
    WipeAll(secrets);
    return out;
}

bool Remove(const std::string& name) {
    box::Secrets secrets;
    if (!ReadStore(secrets)) return WriteStore({});  // drop what cannot be read
    bool ok = true;
    if (secrets.erase(name)) ok = WriteStore(secrets);
    WipeAll(secrets);
    return ok;
}

}  // namespace engine::Credentials
#endif  // __EMSCRIPTEN__
