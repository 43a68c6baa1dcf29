// The live-match relay's wire format, shared by the relay in qv_server and the game's client.
// One WebSocket text frame is one message: `VERB` or `VERB ARG` (one blank between). The relay
// carries the game's envelopes (`send` / `msg`) as opaque text and holds no game logic.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace relay {

inline constexpr std::string_view kPath = "/relay";
inline constexpr size_t kMaxFrame = 4096;  // the relay's default limit on one frame, in bytes
inline constexpr size_t kGcidLength = 16;  // lower-case hex digits
inline constexpr int kModeMin = 1, kModeMax = 999;

// Verbs, client -> relay.
inline constexpr std::string_view kHello = "hello";  // hello DEVICE SECRET (DEVICE URL-escaped)
inline constexpr std::string_view kFind = "find";    // find MODE
inline constexpr std::string_view kHost = "host";    // host MODE
inline constexpr std::string_view kJoin = "join";    // join CODE
inline constexpr std::string_view kSend = "send";    // send IMPORTANT PAYLOAD
inline constexpr std::string_view kLeave = "leave";
// Verbs, relay -> client.
inline constexpr std::string_view kWelcome = "welcome";  // welcome GCID
inline constexpr std::string_view kRefused = "refused";  // refused REASON, then close
inline constexpr std::string_view kSearching = "searching";
inline constexpr std::string_view kHosting = "hosting";  // hosting CODE
inline constexpr std::string_view kMatched = "matched";  // matched PEER_GCID
inline constexpr std::string_view kMsg = "msg";          // msg PAYLOAD
inline constexpr std::string_view kGone = "gone";        // gone GCID
inline constexpr std::string_view kFailed = "failed";    // failed REASON
inline constexpr std::string_view kDropped = "dropped";  // dropped REASON, then close

// Reasons.
inline constexpr std::string_view kReasonLogin = "login";
inline constexpr std::string_view kReasonFull = "full";
inline constexpr std::string_view kReasonNoHost = "nohost";
inline constexpr std::string_view kReasonBusy = "busy";
inline constexpr std::string_view kReasonMalformed = "malformed";
inline constexpr std::string_view kReasonOversized = "oversized";
inline constexpr std::string_view kReasonFlood = "flood";

struct Frame {
    std::string verb;
    std::string arg;  // empty when the frame is the verb alone
};

// Strict: valid UTF-8, a verb of 1..16 letters a-z, then either nothing or exactly one blank and
// a non-empty argument (which may hold further blanks). Anything else is nullopt.
std::optional<Frame> ParseFrame(std::string_view text);
std::string Format(std::string_view verb, std::string_view arg = {});

bool IsGcid(std::string_view text);                    // 16 lower-case hex digits
std::optional<int> ParseMode(std::string_view text);   // decimal digits only, 1..999

struct Hello {
    std::string device;  // unescaped
    std::string secret;
};
// "DEVICE SECRET": DEVICE a non-empty URL-escaped id (no blanks), SECRET 1..128 printable ASCII
// without blanks.
std::optional<Hello> ParseHello(std::string_view arg);
std::string FormatHello(std::string_view device, std::string_view secret);  // the whole frame

struct Send {
    bool important = true;
    std::string_view payload;  // a view into the argument given to ParseSend
};
// "1 PAYLOAD" or "0 PAYLOAD", PAYLOAD non-empty.
std::optional<Send> ParseSend(std::string_view arg);
std::string FormatSend(bool important, std::string_view payload);  // the whole frame

bool IsValidUtf8(std::string_view text);

}  // namespace relay
