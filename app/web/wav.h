// The game's WAV clips as samples for the page's audio: 16-bit PCM, one or two channels.
#pragma once
#include <string>
#include <vector>

namespace web {

// The samples as floats in [-1, 1), channels interleaved; false for anything but 16-bit PCM
// of one or two channels, or a file whose chunks run past its end.
struct Samples {
    int channels = 0, rate = 0;
    std::vector<float> data;
};
bool DecodeWav(const std::string& bytes, Samples& out);

}  // namespace web
