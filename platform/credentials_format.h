// The clear form of the credential store, the same on every platform before it is sealed:
// each entry as its name and its secret, each preceded by its length in four bytes (lowest
// first). Only the sealing differs: libsodium on the desktop, the browser's own crypto on the web.
#pragma once
#include <cstddef>
#include <map>
#include <string>

namespace engine::Credentials::format {

inline void PutLength(std::string& out, size_t length) {
    for (int i = 0; i < 4; ++i) out += char((length >> (8 * i)) & 0xff);
}

inline bool GetLength(const std::string& in, size_t& at, size_t& length) {
    if (in.size() - at < 4) return false;
    length = 0;
    for (int i = 0; i < 4; ++i) length |= size_t(static_cast<unsigned char>(in[at + i])) << (8 * i);
    at += 4;
    return length <= in.size() - at;
}

inline std::string Serialize(const std::map<std::string, std::string>& entries) {
    std::string out;
    for (const auto& [name, secret] : entries) {
        PutLength(out, name.size());
        out += name;
        PutLength(out, secret.size());
        out += secret;
    }
    return out;
}

// False when `in` is not a whole store; the entries read before the fault are kept.
inline bool Deserialize(const std::string& in, std::map<std::string, std::string>& entries) {
    size_t at = 0, length = 0;
    while (at < in.size()) {
        if (!GetLength(in, at, length)) return false;
        std::string name = in.substr(at, length);
        at += length;
        if (!GetLength(in, at, length)) return false;
        entries[name] = in.substr(at, length);
        at += length;
    }
    return true;
}

}  // namespace engine::Credentials::format
