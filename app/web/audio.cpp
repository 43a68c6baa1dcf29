/*
 * Turns the engine's audio state into Web Audio playback, with C++ deciding what should sound and
 * the page's JavaScript holding the buffers and voices, tied together by integer ids where 0 means
 * none. Once Open has made the context, each Update compares every source with what was recorded
 * for it last frame and starts, stops or adjusts its voice. It then drops the voices of sources
 * that are gone and plays the queued one-shots. Clips are decoded on first use and cached by name.
 */
#include "app/web/audio.h"
#include "app/web/wav.h"

#include <emscripten.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/media.h"
#include "platform/resources.h"

// The page's side: an audio context, the clips as AudioBuffers, the voices as buffer sources
// through gain nodes. The context is resumed on the first touch, key or click (browsers keep
// it suspended until then).
EM_JS(int, qv_audio_open, (), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var a = Module.qvAudio = {ctx: new Context(), clips: {}, voices: {}, next: 1};
    var unlock = function() {
        if (a.ctx.state !== "running") a.ctx.resume();
    };
    ["touchstart", "touchend", "pointerdown", "mousedown", "keydown"].forEach(function(type) {
        window.addEventListener(type, unlock, {capture: true, passive: true});
    });
    return 1;
});

// The heap is viewed as floats, so the byte address is shifted right by 2 to make an index;
// channel c starts c * frames floats in. The samples are copied, so the caller may free its array
// afterwards.
EM_JS(void, qv_audio_add_clip, (int id, int channels, int rate, const float* planar, int frames), {
    var a = Module.qvAudio;
    var buffer = a.ctx.createBuffer(channels, frames, rate);
    for (var c = 0; c < channels; ++c)
        buffer.getChannelData(c).set(HEAPF32.subarray((planar >> 2) + c * frames, (planar >> 2) + (c + 1) * frames));
    a.clips[id] = buffer;
});

EM_JS(int, qv_audio_play, (int clip, int loop, float volume), {
    var a = Module.qvAudio;
    var buffer = a.clips[clip];
    if (!buffer) return 0;
    var source = a.ctx.createBufferSource();
    var gain = a.ctx.createGain();
    source.buffer = buffer;
    source.loop = !!loop;
    gain.gain.value = volume;
    source.connect(gain);
    gain.connect(a.ctx.destination);
    var id = a.next++;
    a.voices[id] = {source: source, gain: gain};
    source.onended = function() { delete a.voices[id]; };
    source.start();
    return id;
});

// A voice that has already ended removed itself through onended, so a stale id finds nothing and
// the call does nothing.
EM_JS(void, qv_audio_stop, (int voice), {
    var v = Module.qvAudio.voices[voice];
    if (!v) return;
    delete Module.qvAudio.voices[voice];
    try { v.source.stop(); } catch (e) {}
});

EM_JS(void, qv_audio_volume, (int voice, float volume), {
    var v = Module.qvAudio.voices[voice];
    if (v && v.gain.gain.value !== volume) v.gain.gain.value = volume;
});

namespace web {
using namespace engine;

bool Mixer::Open() { return open_ = qv_audio_open() != 0; }

int Mixer::Clip(const std::string& clip) {
    if (clip.empty()) return 0;
    auto it = clips_.find(clip);
    if (it != clips_.end()) return it->second;
    int id = 0;
    const std::string file = Resources::SoundFile(clip);
    std::string bytes;
    Samples s;
    if (!file.empty() && files::ReadWholeFile(file, bytes) && DecodeWav(bytes, s)) {
        const int frames = int(s.data.size()) / s.channels;
        std::vector<float> planar(size_t(frames) * size_t(s.channels));
        // From interleaved to planar: with 2 channels and 3 frames, the right sample of frame 1
        // moves from index 3 to index 4.
        for (int f = 0; f < frames; ++f)
            for (int c = 0; c < s.channels; ++c)
                planar[size_t(c) * size_t(frames) + size_t(f)] = s.data[size_t(f) * size_t(s.channels) + size_t(c)];
        id = nextClip_++;
        qv_audio_add_clip(id, s.channels, s.rate, planar.data(), frames);
    } else if (!file.empty()) {
        Log::Warning("Sound \"" + file + "\" could not be read");
    }
    // Failures are cached as 0 too, so a missing or unreadable file is tried, and warned about,
    // only once.
    return clips_[clip] = id;
}

void Mixer::Update() {
    if (!open_) return;
    const float master = std::clamp(Audio::MasterVolume(), 0.0f, 1.0f);
    std::unordered_set<const AudioSource*> live;
    for (AudioSource* s : Audio::Sources()) {
        if (s->IsDestroyed()) continue;
        live.insert(s);
        Voice& v = voices_[s];
        Object* o = s->object();
        const bool wants = s->isPlaying() && s->enabled && o && o->activeInHierarchy();
        const float volume = s->mute ? 0 : std::clamp(s->volume * master, 0.0f, 1.0f);
        // A new Play (start time moved), a changed clip, or a start after a stop restarts it.
        const bool restart = wants && (!v.playing || s->playStartedAt() != v.startedAt || s->clip != v.clip);
        if (restart) {
            if (v.id) qv_audio_stop(v.id);
            const int clip = Clip(s->clip);
            v.id = clip ? qv_audio_play(clip, s->loop ? 1 : 0, volume) : 0;
        } else if (!wants && v.id) {
            qv_audio_stop(v.id);
            v.id = 0;
        }
        // This records the wish to play, not whether a voice exists; otherwise a clip without a
        // file would count as a new start every frame.
        v.playing = wants;
        v.startedAt = s->playStartedAt();
        v.clip = s->clip;
        if (v.id) qv_audio_volume(v.id, volume);
    }
    // Keys of vanished sources are only compared here, never dereferenced.
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.id) qv_audio_stop(it->second.id);
        it = voices_.erase(it);
    }
    for (const PlayedSound& p : Audio::TakePlayed()) {
        // A muted source plays its one-shots muted too.
        const auto* src = static_cast<const AudioSource*>(p.source);
        // The live check must come before reading mute, since the source may no longer exist; its
        // one-shot still plays then.
        if (src && live.count(src) && src->mute) continue;
        if (const int clip = Clip(p.clip)) qv_audio_play(clip, 0, std::clamp(p.volume * master, 0.0f, 1.0f));
    }
}

}  // namespace web
