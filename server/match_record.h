// The check of a reported match record before it is kept as someone's opponent: the prefix
// (ball code, wind factor, popularity joined by ",,,") and the action string (kicks joined by
// ",,", each "elapsed,x,y" in the number forms the game writes). A record that is not well
// formed is refused whole.
//
// How long a match runs has no bound in the game: at the whistle a tie adds 10 seconds of
// overtime, again and again until it is broken, and every kick of it is recorded. So no length
// of play is refused; what is kept is the record's opening, the kicks within 40 seconds and six
// overtimes (100 seconds, at most 120 kicks), which is all a replay plays before it starts
// over at its first kick. Only the request's own size (max_body) bounds what is sent.
#pragma once
#include <string>
#include <string_view>

namespace server {

inline constexpr size_t kMaxPrefixBytes = 64;
inline constexpr size_t kMaxActionBytes = 4096;   // the longest kept: 120 kicks of at most 30 bytes
inline constexpr int kMaxKicks = 120;             // kept: more than 100 seconds of play allows
inline constexpr double kMaxMatchSeconds = 100;   // kept: 40 seconds and six overtimes of 10

// True when well formed; otherwise `why` names the first fault (for the log, never the answer).
bool ValidPrefix(std::string_view prefix, std::string& why);
bool ValidAction(std::string_view action, std::string& why);
// The opening of a well-formed action string that is kept: its first two kicks, and the next
// ones while they stay within kMaxMatchSeconds and kMaxKicks.
std::string KeptAction(std::string_view action);

}  // namespace server
