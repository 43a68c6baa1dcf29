// The game's sound in the browser through Web Audio: each live AudioSource on a voice of its
// own that follows its play, stop, restart, loop, volume and mute; one-shots on voices that
// end by themselves; the master volume over all (the same rules as the desktop's mixer).
// Clips are the game's WAV files, decoded here and handed to the page as sample buffers.
// Browsers keep sound off until the player first touches the page: the page resumes its
// audio context on that first touch, key or click.
#pragma once
#include <string>
#include <unordered_map>

namespace engine {
class AudioSource;
}

namespace web {

class Mixer {
public:
    bool Open();   // makes the page's audio context; false when the browser has none
    void Update();  // once per frame, after the engine's frame

private:
    int Clip(const std::string& clip);  // the page's buffer id, 0 when the clip has no file
    struct Voice {
        int id = 0;  // the page's voice, 0: none
        std::string clip;
        double startedAt = -1;
        bool playing = false;
    };
    std::unordered_map<const engine::AudioSource*, Voice> voices_;
    std::unordered_map<std::string, int> clips_;
    int nextClip_ = 1;
    bool open_ = false;
};

}  // namespace web
