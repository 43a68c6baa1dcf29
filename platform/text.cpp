/*
 * Converts text to numbers and cuts it into pieces, reporting bad input by return value instead of
 * by exception. The parsers accept a text only if the whole of it is a number, so surrounding
 * blanks must be trimmed first. IntOr and FloatOr build on them: a refused text is logged through
 * WarnBad and replaced by the fallback. Trim returns a view into the caller's text, which must
 * outlive it, while Split, Words and StripControl return copies.
 */
#include "platform/text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "platform/log.h"

namespace engine::text {

std::optional<int64_t> ParseInt64(std::string_view s) {
    // from_chars reads "-" but not "+", so one plus is removed here. Without the second test "+-5"
    // would pass as -5; a lone "+" becomes empty and is refused.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    int64_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // An overflow shows in `ec`, trailing text in `ptr`: "12a" stops at the "a" and is refused.
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::optional<int32_t> ParseInt(std::string_view s) {
    return ParseInt(s, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}

std::optional<int32_t> ParseInt(std::string_view s, int32_t low, int32_t high) {
    // Read as 64 bits and then compared, so 3000000000 is refused instead of wrapping.
    auto v = ParseInt64(s);
    if (!v || *v < low || *v > high) return std::nullopt;
    return static_cast<int32_t>(*v);
}

std::optional<double> ParseDouble(std::string_view s) {
    // fast_float reads "nan" and "inf" and never a leading "+"; the game's own texts never
    // hold either, so both are refused along with every other non-finite value.
    if (s.empty()) return std::nullopt;
    double v = 0;
    auto r = fast_float::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> ParseFloat(std::string_view s) {
    if (s.empty()) return std::nullopt;
    float v = 0;
    // Read straight into a float, which rounds once; 1e39 would fit a double but is refused here.
    auto r = fast_float::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> ParseFloat(std::string_view s, float low, float high) {
    auto v = ParseFloat(s);
    if (!v || *v < low || *v > high) return std::nullopt;
    return v;
}

namespace {
void WarnBad(std::string_view what, std::string_view s, std::string_view kind, std::string_view fallback) {
    // Quotes at most 64 bytes, so a long bad text cannot flood the log.
    Log::Warning(fmt::format("{}: '{}' is not {}; using {}", what, s.substr(0, 64), kind, fallback));
}
}  // namespace

int32_t IntOr(std::string_view s, int32_t fallback, std::string_view what) {
    if (auto v = ParseInt(s)) return *v;
    WarnBad(what, s, "a whole number", fmt::format("{}", fallback));
    return fallback;
}

int32_t IntOr(std::string_view s, int32_t low, int32_t high, int32_t fallback, std::string_view what) {
    if (auto v = ParseInt(s, low, high)) return *v;
    // The fallback is returned as given, even when it lies outside low to high.
    WarnBad(what, s, fmt::format("a whole number from {} to {}", low, high), fmt::format("{}", fallback));
    return fallback;
}

float FloatOr(std::string_view s, float fallback, std::string_view what) {
    if (auto v = ParseFloat(s)) return *v;
    WarnBad(what, s, "a finite number", fmt::format("{}", fallback));
    return fallback;
}

float FloatOr(std::string_view s, float low, float high, float fallback, std::string_view what) {
    if (auto v = ParseFloat(s, low, high)) return *v;
    WarnBad(what, s, fmt::format("a number from {} to {}", low, high), fmt::format("{}", fallback));
    return fallback;
}

int32_t Clamp(int32_t v, int32_t low, int32_t high, std::string_view what) {
    if (v >= low && v <= high) return v;
    // Needs low <= high; a value that failed the test above is then below one or above the other.
    const int32_t held = v < low ? low : high;
    Log::Warning(fmt::format("{}: {} is outside {} to {}; using {}", what, v, low, high, held));
    return held;
}

int32_t ToInt(float v, int32_t low, int32_t high, int32_t fallback) {
    // Casting NaN or an out-of-range float to an integer is undefined, so these cases leave before
    // the cast. float(INT32_MAX) rounds up to 2147483648, which `>=` still catches. The cast drops
    // the fraction: 2.9 gives 2 and -2.9 gives -2.
    if (std::isnan(v)) return fallback;
    if (v <= float(low)) return low;
    if (v >= float(high)) return high;
    return static_cast<int32_t>(v);
}

std::vector<std::string> Split(std::string_view s, std::string_view separator) {
    std::vector<std::string> out;
    // An empty separator would match at `start` each time and the loop would not advance.
    if (separator.empty()) {
        out.emplace_back(s);
        return out;
    }
    size_t start = 0;
    for (size_t hit; (hit = s.find(separator, start)) != std::string_view::npos; start = hit + separator.size())
        out.emplace_back(s.substr(start, hit - start));
    // The rest is added even when empty, so there is one piece more than separators: "a,,b" gives
    // "a", "", "b", and an empty text gives one empty piece.
    out.emplace_back(s.substr(start));
    return out;
}

std::vector<std::string> Split(std::string_view s, char separator) {
    return Split(s, std::string_view(&separator, 1));
}

namespace {
// Fixed ASCII set, independent of the locale and well defined for negative char values.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

std::vector<std::string> Words(std::string_view s) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsBlank(s[i])) ++i;
        size_t j = i;
        while (j < s.size() && !IsBlank(s[j])) ++j;
        // False when trailing blanks ran to the end, so no empty word is added.
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

bool EndsWith(std::string_view s, std::string_view suffix) {
    // The size test must come first, or the subtraction would wrap and substr would throw.
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

int32_t TrailingNumber(std::string_view name, int32_t none) {
    auto digit = [&](size_t back) {
        return name.size() >= back && name[name.size() - back] >= '0' && name[name.size() - back] <= '9';
    };
    // Reads two digits at most: "a07" gives 7, "a5" gives 5 and "a123" gives 23.
    if (digit(2) && digit(1)) return (name[name.size() - 2] - '0') * 10 + (name[name.size() - 1] - '0');
    if (digit(1)) return name[name.size() - 1] - '0';
    return none;
}

std::string StripControl(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the sequence length; 0 marks a byte that cannot start one.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > s.size()) {  // a stray or cut byte
            ++i;
            continue;
        }
        // Keeps the lead byte's payload bits, to which the loop adds six per following byte: C3 A9
        // gives 3 * 64 + 41 = 233.
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Smallest code point that needs n bytes, indexed by n: C0 80 decodes to 0, below 0x80,
        // and is refused as overlong.
        static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            ++i;  // overlong, surrogate or broken sequence: drop its lead byte, resync
            continue;
        }
        // Tabs and line breaks count as control characters too, so "a\nb" becomes "ab".
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
        if (!control) out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace engine::text
