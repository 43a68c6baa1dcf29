/*
 * Converts between UTF-8 bytes and 32-bit code points, and counts and cuts text through that
 * conversion. Decoding puts U+FFFD in place of a byte it cannot use and goes on, so it reports no
 * failure. Length and Left both decode the whole text first, so they agree on what one character
 * is.
 */
#include "platform/unicode.h"

namespace engine::Unicode {

// Decodes UTF-8 by hand so that this part works on every build, the browser included.
std::u32string ToUtf32(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // With extra at 0 the limit is size + 1, so a final ASCII byte passes; a longer sequence
        // must have its last byte inside the text.
        if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0 ? 1 : 0)) {  // bad lead or cut short
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + size_t(k)]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so the byte that broke the sequence is read afresh:
            // E2 41 gives U+FFFD, then A.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += size_t(extra) + 1;
    }
    return out;
}

std::string ToUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t cp : text) {
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

size_t Length(std::string_view utf8) { return ToUtf32(utf8).size(); }

std::string Left(std::string_view utf8, size_t characters) {
    std::u32string t = ToUtf32(utf8);
    // A text that already fits comes back byte for byte, undecodable bytes included; a cut one is
    // re-encoded with U+FFFD in their place.
    if (t.size() <= characters) return std::string(utf8);
    return ToUtf8(std::u32string_view(t).substr(0, characters));
}

}  // namespace engine::Unicode
