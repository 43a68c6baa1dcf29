// The credential store's seal, in portable C++ for the builds that have no crypto library
// (the browser): XSalsa20-Poly1305 exactly as libsodium's crypto_secretbox_easy lays it out
// (the 16-byte tag, then the ciphertext), and the store file around it: "QVC1", the 24-byte
// nonce, the box of length-prefixed names and secrets. A store sealed here opens on the
// desktop and the other way round.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace engine::secretbox {

constexpr size_t kKeyBytes = 32;
constexpr size_t kNonceBytes = 24;
constexpr size_t kTagBytes = 16;

using Key = std::array<uint8_t, kKeyBytes>;
using Nonce = std::array<uint8_t, kNonceBytes>;

std::string Seal(std::string_view message, const Nonce& nonce, const Key& key);  // tag + ciphertext
std::optional<std::string> Open(std::string_view box, const Nonce& nonce, const Key& key);  // none: forged

// The credential store file: named secrets sealed under `key` with `nonce` (fresh per write).
using Secrets = std::map<std::string, std::string>;
std::string SealStore(const Secrets& secrets, const Nonce& nonce, const Key& key);
std::optional<Secrets> OpenStore(std::string_view file, const Key& key);  // none: damaged or forged

void Wipe(void* data, size_t size);  // a clear that the compiler keeps

}  // namespace engine::secretbox
