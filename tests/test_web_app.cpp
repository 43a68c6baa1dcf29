// The browser front end's portable parts: the game's WAV clips as the page's audio samples,
// and a phone keyboard's edits of the hidden text input as the game's keyboard hears them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/web/typing.h"
#include "app/web/wav.h"

namespace {
// A WAV file: RIFF header, a fmt chunk and a data chunk of 16-bit samples (plus `extra` after
// the header's chunks, and a data size that may claim more than there is).
std::string Wav(int format, int channels, int rate, int bits, const std::vector<int16_t>& samples,
                const std::string& before = "", long claimed = -1) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data;
    for (int16_t s : samples) data += u16(uint16_t(s));
    std::string fmt = u16(uint16_t(format)) + u16(uint16_t(channels)) + u32(uint32_t(rate)) +
                      u32(uint32_t(rate * channels * bits / 8)) + u16(uint16_t(channels * bits / 8)) + u16(uint16_t(bits));
    std::string body = "WAVE" + std::string("fmt ") + u32(16) + fmt + before + "data" +
                       u32(uint32_t(claimed >= 0 ? claimed : long(data.size()))) + data;
    return "RIFF" + u32(uint32_t(body.size())) + body;
}
}  // namespace

TEST(WebAudio, OnlySixteenBitPcmClipsBecomeSamples) {
    const std::string odd = "LIST" + std::string{5, 0, 0, 0} + "abcde" + std::string(1, '\0');  // padded chunk
    struct Case {
        const char* what;
        std::string file;
        bool ok;
        int channels;
        size_t samples;
    };
    const Case cases[] = {
        {"mono", Wav(1, 1, 44100, 16, {0, 16384, -32768}), true, 1, 3},
        {"stereo", Wav(1, 2, 22050, 16, {1, 2, 3, 4}), true, 2, 4},
        {"a chunk of odd size before the data", Wav(1, 1, 44100, 16, {7}, odd), true, 1, 1},
        {"8-bit", Wav(1, 1, 44100, 8, {0}), false, 0, 0},
        {"floating point", Wav(3, 1, 44100, 16, {0}), false, 0, 0},
        {"six channels", Wav(1, 6, 44100, 16, {0}), false, 0, 0},
        {"a rate of nothing", Wav(1, 1, 0, 16, {0}), false, 0, 0},
        {"data running past the end", Wav(1, 1, 44100, 16, {0, 0}, "", 1 << 20), false, 0, 0},
        {"no data chunk", Wav(1, 1, 44100, 16, {}).substr(0, 36), false, 0, 0},
        {"not a WAV file", std::string("RIFX0000WAVE"), false, 0, 0},
        {"empty", std::string(), false, 0, 0},
    };
    for (const Case& c : cases) {
        web::Samples s;
        EXPECT_EQ(web::DecodeWav(c.file, s), c.ok) << c.what;
        if (!c.ok) continue;
        EXPECT_EQ(s.channels, c.channels) << c.what;
        EXPECT_EQ(s.data.size(), c.samples) << c.what;
    }
    web::Samples mono;
    ASSERT_TRUE(web::DecodeWav(Wav(1, 1, 44100, 16, {0, 16384, -32768}), mono));
    EXPECT_EQ(mono.rate, 44100);
    EXPECT_FLOAT_EQ(mono.data[1], 0.5f);
    EXPECT_FLOAT_EQ(mono.data[2], -1.0f);
}

TEST(WebKeyboard, AnEditOfTheInputIsBackspacesThenTypedText) {
    struct Case {
        const char* before;
        const char* after;
        size_t backspaces;
        const char* typed;
    };
    const Case cases[] = {
        {"", "K", 0, "K"},
        {"Kic", "Kick", 0, "k"},
        {"Kick", "Kic", 1, ""},
        {"Kicker", "Kick", 2, ""},
        {"teh", "the ", 2, "he "},         // a suggestion replaced the word
        {"Kick", "", 4, ""},
        {"Zoë", "Zoé", 1, "é"},             // characters, not bytes: ë and é share a first byte
        {"踢", "踢球", 0, "球"},
        {"踢球", "踢", 1, ""},
        {"same", "same", 0, ""},
    };
    for (const Case& c : cases) {
        const web::TextEdit e = web::EditBetween(c.before, c.after);
        EXPECT_EQ(e.backspaces, c.backspaces) << c.before << " -> " << c.after;
        EXPECT_EQ(e.typed, c.typed) << c.before << " -> " << c.after;
    }
}
