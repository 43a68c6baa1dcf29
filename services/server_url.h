// Where the game server lives. Every server script sits below the root's "/System/" folder;
// callers name the script (with its query) and get the whole address back.
#pragma once
#include <string>

// The server root (scheme and host, no trailing "/"), first found of: the one set with
// SetServerRoot (the front ends' --server option), the environment variable QV_SERVER_ROOT,
// the build's default (SetDefaultServerRoot: the desktop game's is the local server), the
// game's production server.
std::string ServerRoot();
// Overrides the root for this run ("" goes back to the default); a trailing "/" is dropped.
void SetServerRoot(const std::string& root);
// The root this build uses when neither of the above names one ("": production).
void SetDefaultServerRoot(const std::string& root);
// The local server the desktop game talks to unless told otherwise: the address qv_server
// listens on by default.
inline constexpr const char* kLocalServerRoot = "http://127.0.0.1:8080";
// The root followed by "/System/" and `script`, e.g. ServerScriptURL("GRNs.php?num=50").
std::string ServerScriptURL(const std::string& script);
