// Protected storage for credentials: a small store of named secrets (the server's device
// secret), kept encrypted in the application's private files directory. Secrets never reach
// the log or the disk in clear text; unreadable or tampered data reads as absent.
#pragma once
#include <optional>
#include <string>

namespace engine::Credentials {
bool Save(const std::string& name, const std::string& secret);  // false when it could not be stored
std::optional<std::string> Load(const std::string& name);       // none when absent or unreadable
bool Remove(const std::string& name);                           // false when it could not be stored
}  // namespace engine::Credentials
