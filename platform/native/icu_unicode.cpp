// The Unicode interface on ICU: case mapping in the root locale and ICU regular expressions,
// whose \w is the Unicode word class (letters of every script, digits, connector marks).
#include <memory>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/log.h"
#include "platform/unicode.h"

namespace engine::Unicode {

namespace {
icu::UnicodeString FromUtf8(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
}
std::string AsUtf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}
}  // namespace

std::string ToUpper(std::string_view utf8) {
    icu::UnicodeString u = FromUtf8(utf8);
    u.toUpper(icu::Locale::getRoot());
    return AsUtf8(u);
}

std::string ToLower(std::string_view utf8) {
    icu::UnicodeString u = FromUtf8(utf8);
    u.toLower(icu::Locale::getRoot());
    return AsUtf8(u);
}

bool IsWordChar(char32_t c) {
    // The same class as \w of the filters: letters, marks, decimal digits, connector punctuation.
    UChar32 cp = UChar32(c);
    if (u_isalpha(cp) || u_isdigit(cp)) return true;
    int8_t type = u_charType(cp);
    return type == U_CONNECTOR_PUNCTUATION || type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_ENCLOSING_MARK;
}

std::string RegexReplace(std::string_view utf8, std::string_view pattern, std::string_view replacement) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(new icu::RegexMatcher(FromUtf8(pattern), 0, status));
    if (U_FAILURE(status)) {
        Log::Error("Bad text pattern: " + std::string(pattern));
        return std::string(utf8);
    }
    icu::UnicodeString input = FromUtf8(utf8);
    m->reset(input);
    icu::UnicodeString out = m->replaceAll(FromUtf8(replacement), status);
    if (U_FAILURE(status)) {
        Log::Error("Bad text replacement for pattern: " + std::string(pattern));
        return std::string(utf8);
    }
    return AsUtf8(out);
}

}  // namespace engine::Unicode
