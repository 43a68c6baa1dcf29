/*
 * Turns relay frames into verb and argument and back, keeping no state between calls. Incoming
 * text passes ParseFrame first, which checks encoding and shape but not whether the verb is known;
 * the argument then goes to the parser for its verb. Malformed input comes back as nullopt. The
 * formatters do no such checks, so their callers must pass valid parts.
 */
#include "services/relay_protocol.h"

#include "platform/text.h"
#include "services/protocol.h"

namespace relay {

namespace {
constexpr size_t kMaxVerb = 16;
constexpr size_t kMaxSecret = 128;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
}  // namespace

bool IsValidUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            // Starting at C2 already shuts out two-byte overlong forms, so the later check covers
            // only longer sequences. E2 82 AC gives 2, then 130, then 8364 (U+20AC).
            extra = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last continuation byte sits at i + extra, so this must hold before the loop reads
        // it.
        if (i + extra >= text.size()) return false;  // cut short
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::optional<Frame> ParseFrame(std::string_view text) {
    if (!IsValidUtf8(text)) return std::nullopt;
    size_t n = 0;
    while (n < text.size() && text[n] >= 'a' && text[n] <= 'z') ++n;
    if (n == 0 || n > kMaxVerb) return std::nullopt;
    Frame frame{std::string(text.substr(0, n)), {}};
    if (n == text.size()) return frame;
    if (text[n] != ' ' || n + 1 == text.size()) return std::nullopt;
    frame.arg = std::string(text.substr(n + 1));
    return frame;
}

std::string Format(std::string_view verb, std::string_view arg) {
    std::string out(verb);
    // No blank after a lone verb, because ParseFrame rejects a trailing one.
    if (!arg.empty()) {
        out += ' ';
        out += arg;
    }
    return out;
}

bool IsGcid(std::string_view text) {
    if (text.size() != kGcidLength) return false;
    for (char c : text)
        if (!IsLowerHex(c)) return false;
    return true;
}

std::optional<int> ParseMode(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    return engine::text::ParseInt(text, kModeMin, kModeMax);
}

std::optional<Hello> ParseHello(std::string_view arg) {
    const auto parts = engine::text::Split(arg, ' ');
    if (parts.size() != 2 || parts[0].empty() || parts[1].empty() || parts[1].size() > kMaxSecret)
        return std::nullopt;
    // Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above '~').
    for (char c : parts[1])
        if (c <= ' ' || c > '~') return std::nullopt;
    // Unescaped only after the split, so an escaped blank inside the id cannot add a third part.
    auto device = protocol::UnescapeURL(parts[0]);
    if (!device || device->empty()) return std::nullopt;
    return Hello{std::move(*device), parts[1]};
}

std::string FormatHello(std::string_view device, std::string_view secret) {
    // The secret goes out unescaped, so it must already satisfy ParseHello's limits.
    return Format(kHello, protocol::EscapeURL(device) + " " + std::string(secret));
}

std::optional<Send> ParseSend(std::string_view arg) {
    // Three bytes are the flag, the blank and at least one of payload: "1 hi" yields important and
    // "hi".
    if (arg.size() < 3 || (arg[0] != '0' && arg[0] != '1') || arg[1] != ' ') return std::nullopt;
    return Send{arg[0] == '1', arg.substr(2)};
}

std::string FormatSend(bool important, std::string_view payload) {
    // The flag is always written, so an empty payload would still make a frame, one that ParseSend
    // rejects.
    std::string arg = important ? "1 " : "0 ";
    arg += payload;
    return Format(kSend, arg);
}

}  // namespace relay
