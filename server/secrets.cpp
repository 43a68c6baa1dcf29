#include "server/secrets.h"

#include <sodium.h>

namespace server {
namespace {
std::string Hex(const unsigned char* bytes, size_t n) {
    std::string out(n * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, n);
    out.pop_back();
    return out;
}
}  // namespace

std::string NewSecret() {
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

// The secret is 128 random bits, so a fast unkeyed hash is enough: there is nothing to guess.
std::string HashSecret(const std::string& secret) {
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                       nullptr, 0);
    return Hex(digest, sizeof digest);
}

bool SecretMatches(const std::string& storedHash, const std::string& secret) {
    const std::string given = HashSecret(secret);
    return storedHash.size() == given.size() && sodium_memcmp(storedHash.data(), given.data(), given.size()) == 0;
}

}  // namespace server
