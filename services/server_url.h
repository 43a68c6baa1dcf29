// Where the game server lives. Every server script sits below the root's "/System/" folder;
// callers name the script (with its query) and get the whole address back.
#pragma once
#include <string>

// The server root (scheme and host, no trailing "/"): the one set with SetServerRoot, else
// the environment variable QV_SERVER_ROOT (desktop and headless runs pointed at a local
// server), else the game's production server.
std::string ServerRoot();
// Overrides the root for this run ("" goes back to the default); a trailing "/" is dropped.
void SetServerRoot(const std::string& root);
// The root followed by "/System/" and `script`, e.g. ServerScriptURL("GRNs.php?num=50").
std::string ServerScriptURL(const std::string& script);
