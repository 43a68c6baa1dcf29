/*
 * Converts text to and from URL form, computes the check numbers sent with requests, tests and
 * builds friend codes, and cleans player names. The two UTF-16 measures share one UTF-8 decoder,
 * and their results feed the vcode formulas, which fold their inputs together with Mix. The "For"
 * variants take the measures from the texts and hand them to the plain formulas. Nothing is kept
 * between calls, so order does not matter, but each text must arrive raw or escaped as its
 * function expects.
 */
#include "services/protocol.h"

#include "platform/text.h"
#include "platform/unicode.h"

namespace protocol {
namespace {

// The printable characters that escaping still turns into "%xx".
constexpr std::string_view kReserved = "@&;:<>=?'/\\!#%+$,{}|^[]\"`";

// Failure is -1 because 0 is a valid digit.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Shared by both unescapers: `strict` refuses a broken "%" sequence, otherwise it is kept.
std::optional<std::string> Unescape(std::string_view text, bool strict) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text, so "%4" at the end counts as broken.
            const int h = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            const int l = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (h < 0 || l < 0) {
                if (strict) return std::nullopt;
                out += c;
                // Only the "%" is kept; what follows is read afresh, so a lenient "%+1" gives "%
                // 1".
                continue;
            }
            // "%2c" gives 2 * 16 + 12 = 44, a comma.
            out += static_cast<char>(h * 16 + l);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Decodes one UTF-8 sequence at `i` (advancing it); a broken byte reads as itself.
char32_t NextCodePoint(std::string_view s, size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start one.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n <= 1 || i + n > s.size()) {
        ++i;
        return c;
    }
    char32_t cp = n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) {
            // Advancing by one byte only lets the next call start at the byte that broke the
            // sequence.
            ++i;
            return c;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    i += n;
    return cp;
}

// The result depends on the order of the calls, so reordering them changes the vcode.
uint32_t Mix(uint32_t h, uint32_t v) {
    h ^= v + 0x9E3779B9u + (h << 6) + (h >> 2);
    return h * 0x85EBCA6Bu;
}

}  // namespace

std::string EscapeURL(std::string_view text) {
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Unsigned, because a negative char would give a wrong index into kHex below.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ') {
            // A real "+" is in kReserved and becomes "%2b", so the two stay distinct when
            // unescaped.
            out += '+';
        } else if (c < 32 || c > 126 || kReserved.find(ch) != std::string_view::npos) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> UnescapeURL(std::string_view text) { return Unescape(text, true); }

// The dereference holds because only strict mode returns nullopt.
std::string UnescapeURLOr(std::string_view text) { return *Unescape(text, false); }

int32_t Utf16Length(std::string_view utf8) {
    int32_t units = 0;
    for (size_t i = 0; i < utf8.size();) units += NextCodePoint(utf8, i) > 0xFFFF ? 2 : 1;
    return units;
}

int32_t Utf16Sum(std::string_view utf8) {
    uint32_t sum = 0;
    for (size_t i = 0; i < utf8.size();) {
        const char32_t cp = NextCodePoint(utf8, i);
        if (cp > 0xFFFF) {
            // Split into a surrogate pair: U+1F600 leaves 0xF600, which adds 0xD83D and 0xDE00.
            const uint32_t v = cp - 0x10000;
            sum += 0xD800u + (v >> 10);
            sum += 0xDC00u + (v & 0x3FF);
        } else {
            sum += cp;
        }
    }
    return static_cast<int32_t>(sum);
}

int32_t ClaimVcode(int32_t escapedTagLength) {
    uint32_t h = static_cast<uint32_t>(escapedTagLength) * 7919u + 104729u;
    h = Mix(h, 0x51ED270Bu);
    return static_cast<int32_t>(h);
}

int32_t FriendVcode(int32_t deviceIdLength, int32_t codeUnitSum) {
    uint32_t h = static_cast<uint32_t>(deviceIdLength) * 2654435761u;
    h = Mix(h, static_cast<uint32_t>(codeUnitSum) * 40503u + 12289u);
    return static_cast<int32_t>(h);
}

int32_t ScoreVcode(int32_t escapedNameLength, int32_t systemNameLength, int32_t category, int32_t score) {
    uint32_t h = 0x811C9DC5u;
    h = Mix(h, static_cast<uint32_t>(escapedNameLength));
    h = Mix(h, static_cast<uint32_t>(systemNameLength) * 131u);
    h = Mix(h, static_cast<uint32_t>(category) * 65599u);
    h = Mix(h, static_cast<uint32_t>(score) * 2246822519u + 3266489917u);
    return static_cast<int32_t>(h);
}

// Takes the raw id; one already escaped would have each "%" escaped again and give another length.
int32_t ClaimVcodeFor(std::string_view deviceId) {
    return ClaimVcode(Utf16Length(EscapeURL(deviceId)));
}

int32_t FriendVcodeFor(std::string_view deviceId, std::string_view code) {
    return FriendVcode(Utf16Length(deviceId), Utf16Sum(code));
}

int32_t ScoreVcodeFor(std::string_view escapedName, std::string_view systemName, int32_t category, int32_t score) {
    return ScoreVcode(Utf16Length(escapedName), Utf16Length(systemName), category, score);
}

std::string VcodeText(int32_t vcode) { return std::to_string(vcode); }

bool IsFriendCode(std::string_view code) {
    if (code.size() != kFriendCodeLength) return false;
    for (const char c : code)
        if (kFriendCodeAlphabet.find(c) == std::string_view::npos) return false;
    return true;
}

std::string FriendCodeFromNumber(uint64_t number) {
    std::string code(kFriendCodeLength, kFriendCodeAlphabet[0]);
    // Filled from the last place: 33 gives "AAAABB", and anything from 32^6 up loses its higher
    // digits.
    for (size_t i = kFriendCodeLength; i-- > 0;) {
        code[i] = kFriendCodeAlphabet[number % kFriendCodeAlphabet.size()];
        number /= kFriendCodeAlphabet.size();
    }
    return code;
}

std::string FilterName(std::string_view name, size_t maxCharacters) {
    const std::string clean = engine::text::StripControl(name);
    std::string out;
    out.reserve(clean.size());
    for (const char c : clean) {
        // Separators go before the blank test, so "a , b" becomes "a b" with one blank.
        if (c == ',' || c == ':') continue;
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (engine::Unicode::Length(out) > maxCharacters) {
        // The cut can land just after a blank, hence the second trim.
        out = engine::Unicode::Left(out, maxCharacters);
        while (!out.empty() && out.back() == ' ') out.pop_back();
    }
    return out;
}

}  // namespace protocol
