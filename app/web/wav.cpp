/*
 * Walks a WAV file's chunks in order, keeping the format fields until the data chunk, which ends
 * the walk.
 */
#include "app/web/wav.h"

#include <cstdint>

namespace web {

namespace {
// Builds the value from the last byte down, since the lowest comes first; the caller checks the
// range.
uint32_t Le(const std::string& b, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
    return v;
}
}  // namespace

bool DecodeWav(const std::string& b, Samples& out) {
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    int format = 0, bits = 0;
    out = {};
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const size_t size = Le(b, at + 4, 4), body = at + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap.
        if (size > b.size() - body) return false;
        if (id == "fmt " && size >= 16) {
            format = int(Le(b, body, 2));
            out.channels = int(Le(b, body + 2, 2));
            out.rate = int(Le(b, body + 4, 4));
            bits = int(Le(b, body + 14, 2));
        } else if (id == "data") {
            // Format is still 0 when data comes before "fmt ", so that order fails.
            if (format != 1 || bits != 16 || out.channels < 1 || out.channels > 2 || out.rate < 3000 || out.rate > 192000)
                return false;
            const size_t samples = size / 2;
            out.data.resize(samples);
            for (size_t i = 0; i < samples; ++i)
                out.data[i] = float(int16_t(Le(b, body + i * 2, 2))) / 32768.0f;
            return true;
        }
        // Chunks are padded to an even length: a size of 5 advances 6 bytes.
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace web
