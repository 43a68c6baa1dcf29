// The check of a reported match record before it is kept as someone's opponent: the prefix
// (ball code, wind factor, popularity joined by ",,,") and the action string (kicks joined by
// ",,", each "elapsed,x,y" in the number forms the game writes), within what one match of 40
// seconds plus overtime can hold. Anything else is refused whole.
#pragma once
#include <string>
#include <string_view>

namespace server {

inline constexpr size_t kMaxPrefixBytes = 64;
inline constexpr size_t kMaxActionBytes = 4096;
inline constexpr int kMaxKicks = 120;             // more than 100 seconds of play allows
inline constexpr double kMaxMatchSeconds = 100;   // 40 seconds and six overtimes of 10

// True when well formed; otherwise `why` names the first fault (for the log, never the answer).
bool ValidPrefix(std::string_view prefix, std::string& why);
bool ValidAction(std::string_view action, std::string& why);

}  // namespace server
