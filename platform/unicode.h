// Unicode text work the game needs: upper- and lower-casing, the "word character" test of
// name filters, regular-expression removal, and counting and cutting by characters rather
// than bytes. Texts are UTF-8. The desktop and headless builds implement this with ICU
// (platform/native/icu_unicode.cpp); the browser build brings its own implementation.
#pragma once
#include <string>
#include <string_view>

namespace engine::Unicode {

std::string ToUpper(std::string_view utf8);  // full case mapping, root locale
std::string ToLower(std::string_view utf8);
bool IsWordChar(char32_t c);                 // a letter, a digit or an underscore (Unicode sense)
// Every match of `pattern` (ICU regular-expression syntax, Unicode-aware \w) replaced by
// `replacement`. A broken pattern logs an error and returns the text unchanged.
std::string RegexReplace(std::string_view utf8, std::string_view pattern, std::string_view replacement);

// Character-level helpers (portable, platform/unicode.cpp).
std::u32string ToUtf32(std::string_view utf8);  // invalid bytes become U+FFFD
std::string ToUtf8(std::u32string_view text);
size_t Length(std::string_view utf8);           // characters (code points)
std::string Left(std::string_view utf8, size_t characters);  // the first `characters`

}  // namespace engine::Unicode
