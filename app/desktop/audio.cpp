/*
 * Plays the engine's sounds through SDL_mixer by comparing, on each Update, what every audio
 * source wants with what its channel was last told. Sources hold reserved channels of their own,
 * while one-shots share the others. Clips load on first use and stay cached until Close. Open must
 * succeed first; without it Update does nothing and the game runs silent.
 */
#include "app/desktop/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/log.h"
#include "platform/media.h"
#include "platform/resources.h"

namespace desktop {
using namespace engine;

namespace {
constexpr int kSourceChannels = 32;   // reserved for sources; one-shots take the rest
constexpr int kChannels = 64;

// Full volume is 128 in SDL_mixer, so 0.5 becomes 64; louder values are cut to the maximum.
int MixVolume(float v) { return std::clamp(int(std::lround(v * MIX_MAX_VOLUME)), 0, MIX_MAX_VOLUME); }
}  // namespace

Mixer::~Mixer() { Close(); }

bool Mixer::Open(std::string& error) {
    auto fail = [&](const std::string& why) {
        error = why;
        Log::Warning("No sound: the sound device could not be opened (" + why + "); the game plays on silent");
        return false;
    };
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail(std::string("SDL audio: ") + SDL_GetError());
    // One channel: every clip of the game is mono and nothing is panned, so the clips are kept
    // as they are in their files rather than at twice their size (SDL spreads the mix over
    // the device's speakers).
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024) != 0) return fail(std::string("SDL_mixer: ") + Mix_GetError());
    heard_.clear();
    Mix_AllocateChannels(kChannels);
    Mix_ReserveChannels(kSourceChannels);
    open_ = true;
    return true;
}

void Mixer::Close() {
    if (!open_) return;
    // Channels stop before their chunks are freed, and the chunks go before the device closes.
    Mix_HaltChannel(-1);
    for (auto& [clip, chunk] : chunks_)
        if (chunk) Mix_FreeChunk(chunk);
    chunks_.clear();
    voices_.clear();
    Mix_CloseAudio();
    open_ = false;
}

Mix_Chunk* Mixer::Chunk(const std::string& clip) {
    if (clip.empty()) return nullptr;
    auto it = chunks_.find(clip);
    if (it != chunks_.end()) return it->second;
    std::string file = Resources::SoundFile(clip);
    Mix_Chunk* c = file.empty() ? nullptr : Mix_LoadWAV(file.c_str());
    // A failed load is stored as null too, so a missing clip is not looked for on disk at every
    // play.
    chunks_[clip] = c;
    return c;
}

// A channel counts as taken as long as its source has a voice, even a silent one. With all 32
// taken the result is -1 and the source goes unheard.
int Mixer::FreeSourceChannel() const {
    for (int ch = 0; ch < kSourceChannels; ++ch) {
        bool used = false;
        for (auto& [s, v] : voices_) used = used || v.channel == ch;
        if (!used) return ch;
    }
    return -1;
}

int Mixer::ChannelOf(const AudioSource* s) const {
    auto it = voices_.find(s);
    return it == voices_.end() ? -1 : it->second.channel;
}

void Mixer::Update() {
    if (!open_) return;
    float master = Audio::MasterVolume();
    std::unordered_set<const AudioSource*> live;
    for (AudioSource* s : Audio::Sources()) {
        if (s->IsDestroyed()) continue;
        live.insert(s);
        Voice& v = voices_[s];
        Object* o = s->object();
        bool wants = s->isPlaying() && s->enabled && o && o->activeInHierarchy();
        // A new Play (start time moved), a changed clip, or a start after a stop restarts it.
        bool restart = wants && (!v.playing || s->playStartedAt() != v.startedAt || s->clip != v.clip);
        if (restart) {
            // The old sound stops first, so it doesn't play on when the new clip fails to load.
            if (v.channel >= 0) Mix_HaltChannel(v.channel);
            if (v.channel < 0) v.channel = FreeSourceChannel();
            Mix_Chunk* c = Chunk(s->clip);
            if (c && v.channel >= 0 && Mix_PlayChannel(v.channel, c, s->loop ? -1 : 0) >= 0) ++heard_[s->clip];
        } else if (!wants && v.playing && v.channel >= 0) {
            Mix_HaltChannel(v.channel);
        }
        // Noted even when the start failed, so that it isn't tried again every frame.
        v.playing = wants;
        v.startedAt = s->playStartedAt();
        v.clip = s->clip;
        // Set on every update so that volume fades are followed. A muted source runs on at zero
        // and is heard again further along, not from its start.
        if (v.channel >= 0) Mix_Volume(v.channel, s->mute ? 0 : MixVolume(s->volume * master));
    }
    // Voices whose source is gone give their channel back. The key may point to a dead object, so
    // it is only compared, never followed.
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (live.count(it->first)) {
            ++it;
            continue;
        }
        if (it->second.channel >= 0) Mix_HaltChannel(it->second.channel);
        it = voices_.erase(it);
    }
    for (const PlayedSound& p : Audio::TakePlayed()) {
        Mix_Chunk* c = Chunk(p.clip);
        if (!c) continue;
        // A muted source plays its one-shots muted too.
        const auto* src = static_cast<const AudioSource*>(p.source);
        // The source may have died since it played; the look-up in `live` must come before its
        // mute flag is read.
        if (src && live.count(src) && src->mute) continue;
        // -1 picks a free channel outside the reserved ones; when none is free the one-shot is
        // dropped. Its volume is set once, so later master changes don't reach it.
        int ch = Mix_PlayChannel(-1, c, 0);
        if (ch >= 0) Mix_Volume(ch, MixVolume(p.volume * master)), ++heard_[p.clip];
    }
}

}  // namespace desktop
