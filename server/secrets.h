// Device secrets: made from 128 random bits and kept only as a hash, by every storage backend.
#pragma once
#include <string>

namespace server {

std::string NewSecret();                                  // 32 hex digits from libsodium's generator
std::string HashSecret(const std::string& secret);        // what the storage keeps
bool SecretMatches(const std::string& storedHash, const std::string& secret);  // constant time

}  // namespace server
