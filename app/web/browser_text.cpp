// The browser's own implementations of the engine's Unicode text work and of leaving the game
// for a link: JavaScript's case mapping (full, locale-free, as the root locale's), its
// Unicode-aware regular expressions with \w widened to the Unicode word class (letters of
// every script, marks, decimal digits, connector punctuation), and window.open.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "platform/links.h"
#include "platform/log.h"
#include "platform/unicode.h"

EM_JS(char*, qv_text_case, (const char* text, int upper), {
    var s = UTF8ToString(text);
    var out = upper ? s.toUpperCase() : s.toLowerCase();
    var size = lengthBytesUTF8(out) + 1;
    var p = _malloc(size);
    stringToUTF8(out, p, size);
    return p;
});

// The Unicode word class, as a regular expression's class body. (No backslash is written
// out here: the toolchain passes these bodies on in a form that cannot carry one.)
EM_JS(void, qv_text_setup, (), {
    var bs = String.fromCharCode(92);
    Module.qvWordClass = ["Alphabetic", "M", "Nd", "Pc"].map(function(p) { return bs + "p{" + p + "}"; }).join("");
    Module.qvWordChar = new RegExp("^[" + Module.qvWordClass + "]$", "u");
});

EM_JS(int, qv_text_is_word, (int c), {
    if (!Module.qvWordChar) _qv_text_setup_now();
    return Module.qvWordChar.test(String.fromCodePoint(c)) ? 1 : 0;
});

// Null when the pattern is not a valid expression.
EM_JS(char*, qv_text_replace, (const char* text, const char* pattern, const char* replacement), {
    if (!Module.qvWordClass) _qv_text_setup_now();
    var source = UTF8ToString(pattern), word = Module.qvWordClass, bs = String.fromCharCode(92);
    // A word-class escape inside a class adds the word class to it; outside, it is a class of its own.
    var js = "", inClass = false;
    for (var i = 0; i < source.length; ++i) {
        var c = source[i];
        if (c === bs && i + 1 < source.length) {
            var n = source[i + 1];
            js += n === "w" ? (inClass ? word : "[" + word + "]") : c + n;
            ++i;
            continue;
        }
        if (c === "[") inClass = true;
        else if (c === "]") inClass = false;
        js += c;
    }
    var re;
    try { re = new RegExp(js, "gu"); } catch (e) { return 0; }
    var out = UTF8ToString(text).replace(re, UTF8ToString(replacement));
    var size = lengthBytesUTF8(out) + 1;
    var p = _malloc(size);
    stringToUTF8(out, p, size);
    return p;
});

EM_JS(int, qv_open_url, (const char* url), {
    var w = window.open(UTF8ToString(url), "_blank", "noopener");
    return 1;
});

extern "C" EMSCRIPTEN_KEEPALIVE void qv_text_setup_now() { qv_text_setup(); }

namespace engine {
namespace {
std::string Take(char* p) {
    std::string s = p ? p : "";
    std::free(p);
    return s;
}
}  // namespace

namespace Unicode {
std::string ToUpper(std::string_view utf8) { return Take(qv_text_case(std::string(utf8).c_str(), 1)); }
std::string ToLower(std::string_view utf8) { return Take(qv_text_case(std::string(utf8).c_str(), 0)); }
bool IsWordChar(char32_t c) { return c <= 0x10FFFF && qv_text_is_word(int(c)) != 0; }

std::string RegexReplace(std::string_view utf8, std::string_view pattern, std::string_view replacement) {
    char* out = qv_text_replace(std::string(utf8).c_str(), std::string(pattern).c_str(), std::string(replacement).c_str());
    if (!out) {
        Log::Error("Bad text pattern: " + std::string(pattern));
        return std::string(utf8);
    }
    return Take(out);
}
}  // namespace Unicode

namespace Links::Backend {
bool Launch(const std::string& url) { return qv_open_url(url.c_str()) != 0; }
bool IsInstalled(const std::string&) { return false; }  // a browser sees no installed apps
}  // namespace Links::Backend
}  // namespace engine
