#include "services/server_url.h"

#include <cstdlib>

namespace {
// The production server; desktop and test runs override it.
const char* const kDefaultServerRoot = "https://games.quorvane.com";

std::string& ConfiguredRoot() {
    static std::string root;
    return root;
}

std::string& BuildDefaultRoot() {
    static std::string root;
    return root;
}

// Drops trailing slashes so that joining with "/System/" never doubles them.
std::string WithoutTrailingSlash(std::string root) {
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}
}  // namespace

// Answers the root in force for this run.
std::string ServerRoot() {
    if (!ConfiguredRoot().empty()) return ConfiguredRoot();
    if (const char* env = std::getenv("QV_SERVER_ROOT"); env && *env) return WithoutTrailingSlash(env);
    if (!BuildDefaultRoot().empty()) return BuildDefaultRoot();
    return kDefaultServerRoot;
}

void SetDefaultServerRoot(const std::string& root) { BuildDefaultRoot() = WithoutTrailingSlash(root); }

// Replaces the root for the rest of the run.
void SetServerRoot(const std::string& root) { ConfiguredRoot() = WithoutTrailingSlash(root); }

// Builds the address of one server script.
std::string ServerScriptURL(const std::string& script) { return ServerRoot() + "/System/" + script; }
