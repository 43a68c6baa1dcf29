// Native credential store: every secret sits in one file sealed with libsodium's secretbox
// (XSalsa20-Poly1305, a fresh random nonce per write) under a random key kept in its own
// file. Both files are readable by the user only and are replaced atomically.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include <fmt/format.h>

#include "platform/credentials.h"
#include "platform/credentials_format.h"
#include "platform/device.h"
#include "platform/log.h"

namespace engine::Credentials {
namespace {
constexpr const char* kKeyFile = "credentials.key";
constexpr const char* kStoreFile = "credentials.dat";
constexpr char kMagic[4] = {'Q', 'V', 'C', '1'};  // store format, version 1
constexpr size_t kHeader = sizeof(kMagic) + crypto_secretbox_NONCEBYTES;
constexpr size_t kMaxStoreBytes = 1u << 20;  // a handful of short secrets; anything larger is junk

// Secrets by name; wiped from memory when it goes away.
struct Secrets {
    std::map<std::string, std::string> entries;
    ~Secrets() {
        for (auto& [name, secret] : entries) sodium_memzero(secret.data(), secret.size());
    }
};

// The store key, wiped from memory when it goes away.
struct Key {
    std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
    ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

void Wipe(std::string& text) { sodium_memzero(text.data(), text.size()); }

std::string PathOf(const char* file) { return Device::PrivateFilesDir() + "/" + file; }

bool Ready() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) Log::Error("Credentials: the crypto library could not start");
    return ok;
}

// Reads a whole user-only file; a file others may read is narrowed to the user first.
bool ReadPrivateFile(const std::string& path, std::string& out, bool& missing) {
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        missing = errno == ENOENT;
        if (!missing) Log::Warning(fmt::format("Credentials: cannot open {}: {}", path, std::strerror(errno)));
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= kMaxStoreBytes;
    if (ok && (st.st_mode & 077) != 0) {
        Log::Warning(fmt::format("Credentials: {} was readable by others; narrowed to the user", path));
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    }
    out.clear();
    char buffer[4096];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || out.size() + size_t(n) > kMaxStoreBytes) ok = false;
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    sodium_memzero(buffer, sizeof buffer);
    ::close(fd);
    if (!ok) Log::Warning(fmt::format("Credentials: cannot read {}", path));
    return ok;
}

// Writes a user-only file through a temporary sibling and a rename, so that a crash leaves
// either the old file or the new one, never half of one.
bool WritePrivateFile(const std::string& path, const unsigned char* data, size_t size) {
    std::string temp = path + ".tmp";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        Log::Warning(fmt::format("Credentials: cannot create {}: {}", temp, std::strerror(errno)));
        return false;
    }
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    for (size_t written = 0; ok && written < size;) {
        ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else written += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        Log::Warning(fmt::format("Credentials: cannot write {}: {}", path, std::strerror(errno)));
        ::unlink(temp.c_str());
    }
    return ok;
}

// Loads the store key; with `create`, a missing or broken key is replaced by a fresh one.
bool LoadKey(Key& key, bool create) {
    std::string path = PathOf(kKeyFile);
    std::string bytes;
    bool missing = false;
    if (ReadPrivateFile(path, bytes, missing) && bytes.size() == key.bytes.size()) {
        std::memcpy(key.bytes.data(), bytes.data(), key.bytes.size());
        Wipe(bytes);
        return true;
    }
    Wipe(bytes);
    if (!missing) Log::Warning("Credentials: the store key is unreadable");
    if (!create) return false;
    randombytes_buf(key.bytes.data(), key.bytes.size());
    return WritePrivateFile(path, key.bytes.data(), key.bytes.size());
}

std::string Serialize(const Secrets& secrets) { return format::Serialize(secrets.entries); }
bool Deserialize(const std::string& in, Secrets& secrets) { return format::Deserialize(in, secrets.entries); }

// Opens the store. False only when a store exists but cannot be trusted (no key, tampered,
// or sealed under another key); a missing store is an empty one.
bool ReadStore(Secrets& secrets) {
    std::string sealed;
    bool missing = false;
    if (!ReadPrivateFile(PathOf(kStoreFile), sealed, missing)) return missing;
    Key key;
    if (!LoadKey(key, false)) {
        Log::Warning("Credentials: stored credentials cannot be read without their key");
        return false;
    }
    if (sealed.size() < kHeader + crypto_secretbox_MACBYTES || std::memcmp(sealed.data(), kMagic, sizeof kMagic) != 0) {
        Log::Warning("Credentials: the credential store is damaged");
        return false;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data()) + sizeof kMagic;
    const auto* box = nonce + crypto_secretbox_NONCEBYTES;
    size_t boxSize = sealed.size() - kHeader;
    std::string clear(boxSize - crypto_secretbox_MACBYTES, '\0');
    bool ok = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), box, boxSize, nonce,
                                         key.bytes.data()) == 0 &&
              Deserialize(clear, secrets);
    Wipe(clear);
    if (!ok) {
        secrets.entries.clear();
        Log::Warning("Credentials: the credential store failed its integrity check");
    }
    return ok;
}

// Seals the whole store under the key (made if need be) with a fresh nonce and writes it.
bool WriteStore(const Secrets& secrets) {
    Key key;
    if (!LoadKey(key, true)) return false;
    std::string clear = Serialize(secrets);
    std::string sealed(kHeader + crypto_secretbox_MACBYTES + clear.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    std::memcpy(out, kMagic, sizeof kMagic);
    unsigned char* nonce = out + sizeof kMagic;
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                          clear.size(), nonce, key.bytes.data());
    Wipe(clear);
    return WritePrivateFile(PathOf(kStoreFile), out, sealed.size());
}
}  // namespace

bool Save(const std::string& name, const std::string& secret) {
    if (!Ready()) return false;
    Secrets secrets;
    ReadStore(secrets);  // an untrustworthy store is replaced; its contents are lost anyway
    auto& slot = secrets.entries[name];
    Wipe(slot);
    slot = secret;
    return WriteStore(secrets);
}

std::optional<std::string> Load(const std::string& name) {
    if (!Ready()) return std::nullopt;
    Secrets secrets;
    if (!ReadStore(secrets)) return std::nullopt;
    auto it = secrets.entries.find(name);
    if (it == secrets.entries.end()) return std::nullopt;
    return it->second;
}

bool Remove(const std::string& name) {
    if (!Ready()) return false;
    Secrets secrets;
    if (!ReadStore(secrets)) return WriteStore(secrets);  // drop what cannot be read
    auto it = secrets.entries.find(name);
    if (it == secrets.entries.end()) return true;
    Wipe(it->second);
    secrets.entries.erase(it);
    return WriteStore(secrets);
}

}  // namespace engine::Credentials
