// The one strict reader of outside text: save values, language and scene files, server answers,
// other players' names and recorded matches, the input script. Every number is read from the
// whole text in the invariant format ("." decimals, no locale), must be finite and, where the
// caller gives a range, inside it. Splitting keeps empty pieces, as the game's formats count them.
//
// The *Or forms give the rule's default and log one warning naming what was read, so that a
// malformed value never throws and never travels further than the place that reads it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::text {

// ---- whole-text numbers (no white space, no trailing characters) ----
std::optional<int64_t> ParseInt64(std::string_view s);  // optional sign, decimal digits only
std::optional<int32_t> ParseInt(std::string_view s);    // the same, within 32 bits
std::optional<int32_t> ParseInt(std::string_view s, int32_t low, int32_t high);  // inclusive
std::optional<float> ParseFloat(std::string_view s);    // finite, invariant format, within float
std::optional<float> ParseFloat(std::string_view s, float low, float high);      // inclusive
std::optional<double> ParseDouble(std::string_view s);  // finite, invariant format

// ---- with a default and one warning "<what>: '<text>' is not ..." ----
int32_t IntOr(std::string_view s, int32_t fallback, std::string_view what);
int32_t IntOr(std::string_view s, int32_t low, int32_t high, int32_t fallback, std::string_view what);
float FloatOr(std::string_view s, float fallback, std::string_view what);
float FloatOr(std::string_view s, float low, float high, float fallback, std::string_view what);

// Holds a number already read to a range (a saved grade, an index) and warns once when it
// had to; the range's nearer end is what a player's edit gets.
int32_t Clamp(int32_t v, int32_t low, int32_t high, std::string_view what);
// Converts a float to a whole number without undefined behaviour: NaN gives `fallback`,
// anything past the ends gives the end.
int32_t ToInt(float v, int32_t low, int32_t high, int32_t fallback = 0);

// ---- splitting and trimming ----
std::vector<std::string> Split(std::string_view s, std::string_view separator);  // keeps empties
std::vector<std::string> Split(std::string_view s, char separator);              // keeps empties
std::vector<std::string> Words(std::string_view s);  // runs of non-blank characters
std::string_view Trim(std::string_view s);           // ASCII white space at both ends
bool StartsWith(std::string_view s, std::string_view prefix);
bool EndsWith(std::string_view s, std::string_view suffix);

// The number that ends a name ("SeasonNTeamButton12" gives 12): its last two characters when
// both are digits, else its last one; `none` without one.
int32_t TrailingNumber(std::string_view name, int32_t none = -1);

// Names and texts from outside: control characters (C0, DEL and C1 code points) removed and
// invalid UTF-8 dropped, so what is stored or shown is one clean line. Counting and cutting
// by characters lives in platform/unicode.h.
std::string StripControl(std::string_view s);

}  // namespace engine::text
