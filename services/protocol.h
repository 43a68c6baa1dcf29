// The rules the game and its server must agree on, defined once and linked by both: the URL
// escaping of request values, the three request-verification values ("vcode"), the friend-code
// alphabet and the filter every player name passes before it is stored or shown to others.
// Portable (the browser build compiles it too): no ICU, no Boost, no system calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

// ---- URL escaping of request values ----
// Works on UTF-8 bytes: a blank becomes "+"; bytes below 32 or above 126 and each of
// @ & ; : < > = ? ' / \ ! # % + $ , { } | ^ [ ] " ` become "%" and two lower-case hex digits;
// every other byte stays. Letters, digits, "." and "_" therefore come out unchanged.
std::string EscapeURL(std::string_view text);
// The reverse: "+" becomes a blank and "%" with two hex digits (either case) becomes that byte.
// Strict: a "%" without two hex digits after it makes the whole text malformed (nullopt).
std::optional<std::string> UnescapeURL(std::string_view text);
// The lenient reverse for display: a broken "%" sequence is kept as it stands.
std::string UnescapeURLOr(std::string_view text);

// ---- text measures as the game's strings count them (UTF-16 code units) ----
int32_t Utf16Length(std::string_view utf8);  // invalid bytes count as one unit each
int32_t Utf16Sum(std::string_view utf8);     // the sum of the UTF-16 code units, wrapping at 32 bits

// ---- request verification ----
// Every formula works in unsigned 32-bit arithmetic (wrap-around) and is read as a signed
// 32-bit number, written in decimal. Inputs are exactly those each request carries.
int32_t ClaimVcode(int32_t escapedTagLength);                    // "claiming.php"
int32_t FriendVcode(int32_t deviceIdLength, int32_t codeUnitSum);  // "friends.php"
int32_t ScoreVcode(int32_t escapedNameLength, int32_t systemNameLength, int32_t category,
                   int32_t score);                               // "Soards.php"
// The same, from the texts as they are sent.
int32_t ClaimVcodeFor(std::string_view deviceId);  // escapes the id first
int32_t FriendVcodeFor(std::string_view deviceId, std::string_view code);
int32_t ScoreVcodeFor(std::string_view escapedName, std::string_view systemName, int32_t category,
                      int32_t score);
std::string VcodeText(int32_t vcode);  // decimal, "-" when negative

// ---- friend codes ----
// Six characters from upper-case letters and digits without the look-alikes 0/O and 1/I.
inline constexpr std::string_view kFriendCodeAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr size_t kFriendCodeLength = 6;
bool IsFriendCode(std::string_view code);
// The code whose characters are the base-32 digits of `number` (lowest six digits, lowest
// digit last); every number below 32^6 gives a different code.
std::string FriendCodeFromNumber(uint64_t number);

// ---- recorded matches ----
// What one kick pair "x,y" of a recorded match may hold, so that whatever the game records the
// server keeps and whatever the server hands out the game plays: the sideways power of a swipe
// across the widest screen, and the forward power (500 to 680) turned by the camera's heading.
inline constexpr double kKickSideMax = 10000;
inline constexpr double kKickForwardMin = 300, kKickForwardMax = 900;

// ---- player names ----
inline constexpr size_t kNameMaxCharacters = 20;  // the name entry's own limit
// What another player may see of a name: control characters and invalid UTF-8 removed, no
// "," and no ":" (the answers' separators), blanks at both ends trimmed, runs of blanks made
// one, and at most `maxCharacters` code points.
std::string FilterName(std::string_view name, size_t maxCharacters = kNameMaxCharacters);

}  // namespace protocol
