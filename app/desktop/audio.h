// The game's sound through SDL2_mixer: each live AudioSource on a channel of its own that
// follows its play, stop, restart, loop, volume and mute; one-shots on free channels; the
// master volume over all. Clips without a file are skipped silently.
#pragma once
#include <string>
#include <unordered_map>

struct Mix_Chunk;

namespace engine {
class AudioSource;
}

namespace desktop {

class Mixer {
public:
    Mixer() = default;
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Opens the sound device; on failure the game plays silent, with one warning naming why
    // (and the reason in `error`).
    bool Open(std::string& error);
    void Close();
    bool IsOpen() const { return open_; }
    void Update();  // once per frame, after the engine's frame
    // The channel a source plays on (-1: none); for tests.
    int ChannelOf(const engine::AudioSource* s) const;
    // How often each clip started playing on a channel since the mixer opened.
    const std::unordered_map<std::string, int>& Heard() const { return heard_; }

private:
    Mix_Chunk* Chunk(const std::string& clip);  // null when the clip has no file
    int FreeSourceChannel() const;
    struct Voice {
        int channel = -1;
        std::string clip;
        double startedAt = -1;
        bool playing = false;
    };
    std::unordered_map<const engine::AudioSource*, Voice> voices_;
    std::unordered_map<std::string, Mix_Chunk*> chunks_;
    std::unordered_map<std::string, int> heard_;
    bool open_ = false;
};

}  // namespace desktop
