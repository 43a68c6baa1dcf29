// The generic game-server call every screen uses: a GET below the server's "/System/" folder,
// polled once per frame, answered by the ":"-split fields or by a failure after 16 seconds of
// frame time or a transport error. There is no retry; a late answer is ignored.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/routine.h"

using ScriptAnswer = std::function<void(const std::vector<std::string>&)>;
using ScriptFailed = std::function<void()>;

inline constexpr float kScriptTimeLimit = 16.0f;  // seconds of frame time

// `script` is the path below "/System/" with its query ("Boards.php?game=...", or
// App::SystemName + "/claiming.php?..."); either function may be empty.
engine::Routine CallServerScript(std::string script, ScriptAnswer answer, ScriptFailed failed);
// The same path under App::SystemName's folder: "claiming.php?..." becomes
// "FootballQuorvane/claiming.php?...".
std::string GameScriptPath(const std::string& script);
