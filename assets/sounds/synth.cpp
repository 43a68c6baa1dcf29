// The game's sound effects and menu music, synthesised at build time so that no recording has
// to be shipped or fetched. Each clip has one recipe below; the output is 16-bit mono PCM at
// 44.1 kHz. Every recipe draws its noise from a fixed seed, so a rebuild gives the same bytes.
//
//   qv_synth OUTPUT_DIR CLIP...   writes OUTPUT_DIR/CLIP.wav for every named clip
//   qv_synth --list               prints the clip names it knows
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTau = 2 * kPi;

using Buffer = std::vector<double>;

// Small deterministic noise source (xorshift64*), so clips do not depend on the C library.
class Noise {
public:
    explicit Noise(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double White() {  // uniform in [-1, 1)
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        uint64_t v = state_ * 0x2545F4914F6CDD1Dull;
        return double(v >> 11) / double(1ull << 52) - 1.0;
    }
    double Uniform(double a, double b) { return a + (b - a) * (White() * 0.5 + 0.5); }

private:
    uint64_t state_;
};

// One-pole low-pass: cheap smoothing for noise beds and envelopes.
class OnePole {
public:
    void SetCutoff(double hz) { a_ = 1.0 - std::exp(-kTau * hz / kRate); }
    double operator()(double x) { return y_ += a_ * (x - y_); }

private:
    double a_ = 1, y_ = 0;
};

// Biquad filter in the usual cookbook forms; the crowd and the whooshes sweep it per sample.
class Biquad {
public:
    void BandPass(double hz, double q) {
        double w = kTau * hz / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        Set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
    }
    void LowPass(double hz, double q) {
        double w = kTau * hz / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    void HighPass(double hz, double q) {
        double w = kTau * hz / kRate, alpha = std::sin(w) / (2 * q), c = std::cos(w);
        Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    }
    double operator()(double x) {
        double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_, x1_ = x, y2_ = y1_, y1_ = y;
        return y;
    }

private:
    void Set(double b0, double b1, double b2, double a0, double a1, double a2) {
        b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = a1 / a0, a2_ = a2 / a0;
    }
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

int Samples(double seconds) { return int(std::lround(seconds * kRate)); }
double TimeOf(int i) { return double(i) / kRate; }

// Attack-then-exponential-decay envelope; decay is the time to fall to about 1/e.
double Env(double t, double attack, double decay) {
    if (t < 0) return 0;
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

// Fades the first and last few milliseconds so one-shot clips start and end without a click.
void EdgeFade(Buffer& b, double inSeconds = 0.002, double outSeconds = 0.02) {
    int in = std::min<int>(Samples(inSeconds), int(b.size()));
    int out = std::min<int>(Samples(outSeconds), int(b.size()));
    for (int i = 0; i < in; ++i) b[i] *= double(i) / in;
    for (int i = 0; i < out; ++i) b[b.size() - 1 - i] *= double(i) / out;
}

// Scales the clip so its loudest sample sits at the given peak (a fraction of full scale).
void Normalize(Buffer& b, double peak) {
    double m = 0;
    for (double v : b) m = std::max(m, std::abs(v));
    if (m > 0)
        for (double& v : b) v *= peak / m;
}

// Makes a loop seamless. The clip is rendered with a tail past the loop's end. With a
// cross-fade (a steady noise bed), the tail replaces the start and fades over into it, so the
// last sample leads straight into the first. Without one (music), the tail is added onto the
// start: notes still ringing at the end of the loop keep ringing as it begins again.
Buffer FoldLoop(const Buffer& rendered, int loopLength, int crossfade) {
    Buffer out(rendered.begin(), rendered.begin() + loopLength);
    for (int i = 0; i < int(rendered.size()) - loopLength; ++i) {
        double tail = rendered[loopLength + i];
        if (crossfade == 0) {
            out[i % loopLength] += tail;
        } else if (i < crossfade) {
            double w = 1.0 - double(i) / crossfade;
            out[i] = out[i] * (1.0 - w) + tail * w;
        }
    }
    return out;
}

// --- Recipes -------------------------------------------------------------------------------

// A boot meeting leather: a falling low thump under a short slap of filtered noise.
Buffer Kick(double pitch, double slapHz, uint64_t seed) {
    Buffer b(Samples(0.45));
    Noise n(seed);
    Biquad slap;
    slap.BandPass(slapHz, 0.9);
    double phase = 0;
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i);
        double f = pitch * (0.55 + 0.45 * std::exp(-t / 0.03));
        phase += kTau * f / kRate;
        double thump = std::sin(phase) * Env(t, 0.002, 0.09);
        double click = slap(n.White()) * Env(t, 0.0005, 0.018) * 2.5;
        b[i] = std::tanh(1.6 * (thump + click));
    }
    EdgeFade(b, 0.0005, 0.05);
    Normalize(b, 0.9);
    return b;
}

// Countdown beep: a soft square wave (odd harmonics only, rolled off) with a clean release.
Buffer Beep(double hz, double seconds) {
    Buffer b(Samples(seconds));
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i), s = 0;
        for (int h = 1; h <= 7; h += 2) s += std::sin(kTau * hz * h * t) / (h * h);
        double release = std::min(1.0, (seconds - t) / 0.04);
        b[i] = s * std::min(1.0, t / 0.004) * release;
    }
    Normalize(b, 0.7);
    return b;
}

// Crowd murmur bed: several bands of noise, each breathing on its own slow swell.
Buffer CrowdBed(double seconds, uint64_t seed, double swellDepth) {
    Buffer b(Samples(seconds));
    Noise n(seed);
    struct Band {
        Biquad f;
        double rate, offset, gain;
    };
    std::vector<Band> bands;
    const double centres[] = {260, 420, 650, 900, 1300, 2000};
    for (double c : centres) {
        Band band;
        band.f.BandPass(c, 1.4);
        band.rate = n.Uniform(0.07, 0.23);
        band.offset = n.Uniform(0, kTau);
        band.gain = 1.0 / std::sqrt(c / 260);
        bands.push_back(band);
    }
    OnePole chatter;
    chatter.SetCutoff(6);
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i), s = 0;
        double voices = 0.75 + 0.25 * chatter(n.White() * 3);  // the flutter of many voices
        for (auto& band : bands) {
            double swell = 1 - swellDepth * 0.5 * (1 + std::sin(kTau * band.rate * t + band.offset));
            s += band.f(n.White()) * band.gain * swell;
        }
        b[i] = s * voices;
    }
    return b;
}

// The stadium loop under a match: 8 seconds of murmur whose end runs into its start.
Buffer CrowdLoop() {
    const double seconds = 8;
    Buffer rendered = CrowdBed(seconds + 0.5, 11, 0.5);
    Buffer b = FoldLoop(rendered, Samples(seconds), Samples(0.5));
    Normalize(b, 0.5);
    return b;
}

// Many voices, each a buzzy tone through a vowel formant, gliding on their own vibrato.
Buffer Voices(double seconds, int count, double lowHz, double highHz, double glide,
              double formantHz, uint64_t seed) {
    Buffer b(Samples(seconds));
    Noise n(seed);
    for (int v = 0; v < count; ++v) {
        double f0 = n.Uniform(lowHz, highHz), rate = n.Uniform(4, 7), depth = n.Uniform(0.01, 0.03);
        double start = n.Uniform(0, 0.25), phase = n.Uniform(0, 1), gain = n.Uniform(0.5, 1);
        Biquad formant;
        formant.BandPass(formantHz * n.Uniform(0.85, 1.2), 2.5);
        for (int i = Samples(start); i < int(b.size()); ++i) {
            double t = TimeOf(i) - start;
            double f = f0 * (1 + glide * t / seconds) * (1 + depth * std::sin(kTau * rate * t));
            phase += f / kRate;
            phase -= std::floor(phase);
            double saw = 2 * phase - 1;
            b[i] += formant(saw) * gain;
        }
    }
    return b;
}

// The cheer after a make: a roar that jumps up, holds and dies away.
Buffer CrowdCheer() {
    const double seconds = 3.2;
    Buffer roar = CrowdBed(seconds, 21, 0.2);
    Buffer voices = Voices(seconds, 40, 280, 520, 0.15, 1100, 22);
    Buffer b(roar.size());
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i);
        double env = std::min(1.0, t / 0.25) * (t < 1.2 ? 1.0 : std::exp(-(t - 1.2) / 0.7));
        b[i] = (roar[i] * 1.2 + voices[i] * 0.35) * env;
    }
    EdgeFade(b);
    Normalize(b, 0.85);
    return b;
}

// The boo after a miss: low, round voices sagging in pitch.
Buffer CrowdBoo() {
    const double seconds = 2.6;
    Buffer voices = Voices(seconds, 36, 110, 190, -0.2, 420, 31);
    Buffer bed = CrowdBed(seconds, 32, 0.3);
    Biquad low;
    low.LowPass(900, 0.7);
    Buffer b(voices.size());
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i);
        double env = std::min(1.0, t / 0.35) * (t < 1.3 ? 1.0 : std::exp(-(t - 1.3) / 0.5));
        b[i] = low(voices[i] + bed[i] * 0.4) * env;
    }
    EdgeFade(b);
    Normalize(b, 0.85);
    return b;
}

// A firework: the launch whistle, a low boom, then a tail of sparse crackles.
Buffer Fireworks(double boomAt, uint64_t seed) {
    const double seconds = boomAt + 2.4;
    Buffer b(Samples(seconds));
    Noise n(seed);
    Biquad whistle, boom, crackleTone;
    boom.LowPass(180, 0.8);
    crackleTone.HighPass(1800, 0.7);
    double wphase = 0;
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i);
        double s = 0;
        if (t < boomAt) {  // rising whistle while the shell climbs
            double f = 900 + 1400 * t / boomAt;
            wphase += kTau * f / kRate;
            whistle.BandPass(f, 8);
            s += (std::sin(wphase) * 0.25 + whistle(n.White()) * 0.6) * (t / boomAt) * 0.5;
        }
        double tb = t - boomAt;
        if (tb >= 0) {
            s += boom(n.White()) * Env(tb, 0.004, 0.35) * 9;
            s += std::sin(kTau * (55 + 30 * std::exp(-tb / 0.08)) * tb) * Env(tb, 0.003, 0.25) * 0.7;
            double density = 0.012 * std::exp(-tb / 0.9);  // crackles thin out as the sparks fall
            if (tb > 0.15 && n.Uniform(0, 1) < density) {
                double amp = n.Uniform(0.2, 0.6) * std::exp(-tb / 1.2);
                int len = Samples(n.Uniform(0.002, 0.008));
                for (int k = 0; k < len && i + k < int(b.size()); ++k)
                    b[i + k] += crackleTone(n.White()) * amp * (1.0 - double(k) / len);
            }
        }
        b[i] += s;
    }
    EdgeFade(b, 0.01, 0.1);
    Normalize(b, 0.9);
    return b;
}

// The fire lighting up: a rising whoosh of noise with a warm roar underneath.
Buffer FireLight() {
    const double seconds = 1.3;
    Buffer b(Samples(seconds));
    Noise n(41);
    Biquad sweep;
    OnePole roar;
    roar.SetCutoff(220);
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i);
        sweep.BandPass(300 + 2600 * std::pow(std::min(1.0, t / 0.6), 1.5), 1.2);
        double env = std::min(1.0, t / 0.5) * (t < 0.6 ? 1.0 : std::exp(-(t - 0.6) / 0.25));
        b[i] = (sweep(n.White()) + roar(n.White()) * 2.5) * env;
    }
    EdgeFade(b);
    Normalize(b, 0.8);
    return b;
}

// The ball against a steel upright: inharmonic partials ringing down at their own speeds.
Buffer PostHit() {
    const double seconds = 1.6;
    Buffer b(Samples(seconds));
    Noise n(51);
    struct Partial {
        double hz, gain, decay;
    };
    const Partial partials[] = {{523, 1.0, 0.55}, {1187, 0.7, 0.38}, {1956, 0.5, 0.25},
                                {2871, 0.35, 0.16}, {3650, 0.25, 0.1}, {4810, 0.15, 0.06}};
    Biquad knock;
    knock.BandPass(900, 1.5);
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i), s = 0;
        for (const auto& p : partials)
            s += p.gain * std::sin(kTau * p.hz * t * (1 + 0.002 * std::sin(kTau * 5 * t))) *
                 Env(t, 0.0008, p.decay);
        s += knock(n.White()) * Env(t, 0.0005, 0.012) * 3;
        b[i] = s;
    }
    EdgeFade(b, 0.0005, 0.1);
    Normalize(b, 0.85);
    return b;
}

// Coins: two bright bell strikes a fourth apart, like a purse being filled.
Buffer Coins() {
    const double seconds = 0.8;
    Buffer b(Samples(seconds));
    auto bell = [&](double start, double hz, double gain) {
        for (int i = Samples(start); i < int(b.size()); ++i) {
            double t = TimeOf(i) - start;
            double s = std::sin(kTau * hz * t) + 0.5 * std::sin(kTau * hz * 2.76 * t) * Env(t, 0.001, 0.05) +
                       0.3 * std::sin(kTau * hz * 5.4 * t) * Env(t, 0.001, 0.02);
            b[i] += gain * s * Env(t, 0.001, 0.18);
        }
    };
    bell(0.0, 1975.5, 0.8);   // B6
    bell(0.075, 2637.0, 1.0);  // E7
    EdgeFade(b, 0.0005, 0.05);
    Normalize(b, 0.8);
    return b;
}

// Button tap: a short wooden click.
Buffer Tap() {
    Buffer b(Samples(0.06));
    Noise n(61);
    Biquad body;
    body.BandPass(2400, 3);
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i);
        b[i] = body(n.White()) * Env(t, 0.0003, 0.006) + 0.6 * std::sin(kTau * 1600 * t) * Env(t, 0.0003, 0.01);
    }
    EdgeFade(b, 0.0002, 0.01);
    Normalize(b, 0.7);
    return b;
}

// A popup sliding in: a soft airy swish that falls in pitch.
Buffer Back() {
    const double seconds = 0.3;
    Buffer b(Samples(seconds));
    Noise n(71);
    Biquad sweep;
    for (int i = 0; i < int(b.size()); ++i) {
        double t = TimeOf(i);
        sweep.BandPass(2400 - 1800 * t / seconds, 2);
        b[i] = sweep(n.White()) * std::sin(kPi * t / seconds);
    }
    Normalize(b, 0.6);
    return b;
}

// --- Menu music ----------------------------------------------------------------------------

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A note of one voice of the tune; start and length are in beats.
struct Note {
    double start, length;
    int pitch;
    double gain;
};

// Renders notes with a waveform into a buffer longer than the loop; tails fold back later.
void RenderVoice(Buffer& out, const std::vector<Note>& notes, double beat,
                 const std::function<double(double phase, double t)>& wave, double attack,
                 double release) {
    for (const Note& n : notes) {
        double hz = Midi(n.pitch), dur = n.length * beat;
        int first = Samples(n.start * beat), count = Samples(dur + release);
        double phase = 0;
        for (int k = 0; k < count && first + k < int(out.size()); ++k) {
            double t = TimeOf(k);
            phase += hz / kRate;
            phase -= std::floor(phase);
            double env = std::min(1.0, t / attack);
            if (t > dur) env *= std::exp(-(t - dur) / (release / 4));
            out[first + k] += n.gain * env * wave(phase, t);
        }
    }
}

// The menu tune: 8 bars at 120 beats a minute (16 seconds), C - G - Am - F twice, with a
// square-wave bass, a brassy lead, soft chords and a light drum kit. It loops without a seam.
Buffer MenuMusic() {
    const double bpm = 120, beat = 60.0 / bpm;
    const int bars = 8, beats = bars * 4;
    const int loop = Samples(beats * beat);
    Buffer mix(loop + Samples(2.0), 0.0);

    const int roots[4] = {48, 43, 45, 41};  // C3, G2, A2, F2
    const int chords[4][3] = {{60, 64, 67}, {59, 62, 67}, {60, 64, 69}, {60, 65, 69}};
    std::vector<Note> bass, pad, lead;
    for (int bar = 0; bar < bars; ++bar) {
        int c = bar % 4;
        for (int e = 0; e < 8; ++e) {  // driving eighth-note bass, octave jumps on the off-beats
            int pitch = roots[c] + ((e % 2) ? 12 : 0);
            bass.push_back({bar * 4.0 + e * 0.5, 0.42, pitch, 0.5});
        }
        for (int k = 0; k < 3; ++k) pad.push_back({bar * 4.0, 3.9, chords[c][k], 0.16});
    }
    // The lead: a four-bar phrase, answered with a higher ending the second time round.
    const struct {
        double start, length;
        int pitch;
    } phrase[] = {
        {0, 1, 72},   {1, 0.5, 74}, {1.5, 0.5, 76}, {2, 1.5, 79}, {3.5, 0.5, 76},
        {4, 1, 74},   {5, 0.5, 71}, {5.5, 0.5, 74}, {6, 2, 79},
        {8, 1, 76},   {9, 0.5, 72}, {9.5, 0.5, 76}, {10, 1.5, 81}, {11.5, 0.5, 79},
        {12, 1, 77},  {13, 1, 76},  {14, 2, 74},
    };
    for (int half = 0; half < 2; ++half)
        for (const auto& p : phrase) {
            int pitch = p.pitch;
            if (half == 1 && p.start >= 14) pitch = 72;  // the second phrase comes home to C
            lead.push_back({half * 16.0 + p.start, p.length * 0.92, pitch, 0.3});
        }

    auto square = [](double ph, double) { return ph < 0.5 ? 0.6 : -0.6; };
    auto brass = [](double ph, double t) {  // a saw that brightens over the first moment
        double saw = 2 * ph - 1, sine = std::sin(kTau * ph);
        double bright = std::min(1.0, t / 0.06);
        return sine * (1 - 0.6 * bright) + saw * 0.6 * bright + 0.15 * std::sin(kTau * ph * 2);
    };
    auto softTri = [](double ph, double) { return 1 - 4 * std::abs(ph - 0.5); };

    Buffer bassBuf(mix.size(), 0.0), leadBuf(mix.size(), 0.0), padBuf(mix.size(), 0.0);
    RenderVoice(bassBuf, bass, beat, square, 0.004, 0.06);
    RenderVoice(leadBuf, lead, beat, brass, 0.02, 0.25);
    RenderVoice(padBuf, pad, beat, softTri, 0.25, 0.5);
    Biquad bassTone, leadTone;
    bassTone.LowPass(700, 0.9);
    leadTone.LowPass(3200, 0.8);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = bassTone(bassBuf[i]) * 0.9 + leadTone(leadBuf[i]) + padBuf[i];

    // Drums: kick on 1 and 3, snare on 2 and 4, closed hats on the eighths.
    Noise n(81);
    Biquad hatTone, snareTone;
    hatTone.HighPass(7000, 0.7);
    snareTone.BandPass(1800, 0.8);
    for (int b = 0; b < beats; ++b)
        for (int half = 0; half < 2; ++half) {
            int at = Samples((b + half * 0.5) * beat);
            for (int k = 0; k < Samples(0.3) && at + k < int(mix.size()); ++k) {
                double t = TimeOf(k), s = 0;
                if (half == 0 && b % 2 == 0)
                    s += std::sin(kTau * (50 + 90 * std::exp(-t / 0.02)) * t) * Env(t, 0.001, 0.08) * 0.8;
                if (half == 0 && b % 2 == 1)
                    s += snareTone(n.White()) * Env(t, 0.001, 0.06) * 0.9 +
                         std::sin(kTau * 190 * t) * Env(t, 0.001, 0.04) * 0.3;
                s += hatTone(n.White()) * Env(t, 0.0005, 0.015) * 0.25;
                mix[at + k] += s;
            }
        }

    Buffer b = FoldLoop(mix, loop, 0);
    Normalize(b, 0.75);
    return b;
}

// --- Output --------------------------------------------------------------------------------

void PutLe(std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(char((v >> (8 * i)) & 0xFF));
}

// Writes a canonical 44-byte-header PCM WAV: mono, 16 bits, 44.1 kHz.
bool WriteWav(const std::filesystem::path& file, const Buffer& b) {
    std::ofstream out(file, std::ios::binary);
    if (!out) return false;
    uint32_t dataBytes = uint32_t(b.size() * 2);
    out.write("RIFF", 4);
    PutLe(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);  // PCM
    PutLe(out, 1, 2);  // mono
    PutLe(out, kRate, 4);
    PutLe(out, kRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    out.write("data", 4);
    PutLe(out, dataBytes, 4);
    for (double v : b) {
        long s = std::lround(std::clamp(v, -1.0, 1.0) * 32767.0);
        PutLe(out, uint32_t(int16_t(s)) & 0xFFFF, 2);
    }
    return bool(out);
}

const std::map<std::string, std::function<Buffer()>>& Recipes() {
    static const std::map<std::string, std::function<Buffer()>> recipes = {
        {"Kick1", [] { return Kick(95, 1400, 1); }},
        {"Kick2", [] { return Kick(85, 1100, 2); }},
        {"Kick3", [] { return Kick(105, 1700, 3); }},
        {"BeepLow", [] { return Beep(440, 0.2); }},
        {"BeepHigh", [] { return Beep(880, 0.45); }},
        {"CrowdLoop", CrowdLoop},
        {"CrowdCheer", CrowdCheer},
        {"CrowdBoo", CrowdBoo},
        {"Fireworks1", [] { return Fireworks(0.45, 91); }},
        {"Fireworks2", [] { return Fireworks(0.3, 92); }},
        {"Fireworks3", [] { return Fireworks(0.6, 93); }},
        {"FireLight", FireLight},
        {"PostHit", PostHit},
        {"Coins", Coins},
        {"Tap", Tap},
        {"Back", Back},
        {"MenuMusic", MenuMusic},
    };
    return recipes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& [name, recipe] : Recipes()) std::printf("%s\n", name.c_str());
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: qv_synth OUTPUT_DIR CLIP... | qv_synth --list\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        auto it = Recipes().find(argv[i]);
        if (it == Recipes().end()) {
            std::fprintf(stderr, "qv_synth: no recipe for clip '%s'\n", argv[i]);
            ++failures;
            continue;
        }
        if (!WriteWav(dir / (it->first + ".wav"), it->second())) {
            std::fprintf(stderr, "qv_synth: cannot write %s\n", (dir / (it->first + ".wav")).c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
