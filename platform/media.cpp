/*
 * Holds the state behind what the scene shows and plays, and moves effects on with game time. Each
 * Configure passes the current values as fallbacks, so absent keys change nothing. Sound sources,
 * particle systems and trails enter file-wide lists in their constructors and leave them in their
 * destructors; the lists own nothing. Effects::Step walks the particle and trail lists, while
 * Audio::Sources exposes the sound list. One-shot sounds go a separate way, through NotePlayed
 * into a queue that TakePlayed empties.
 */
#include "platform/media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine.h"
#include "platform/resources.h"
#include "platform/time.h"

namespace engine {

// ---- Material ------------------------------------------------------------------------------

float Material::GetFloat(const std::string& key, float fallback) const {
    auto it = floats.find(key);
    return it == floats.end() ? fallback : it->second;
}
void Material::SetColor(const std::string& key, Color c) {
    if (key == "_Color") color = c;
    else colors[key] = c;
}
Color Material::GetColor(const std::string& key) const {
    if (key == "_Color") return color;
    auto it = colors.find(key);
    // An unset colour reads as transparent black, not as the opaque white of a new Color.
    return it == colors.end() ? Color{0, 0, 0, 0} : it->second;
}
void Material::SetTexture(const std::string& key, std::string picture) {
    if (key == "_MainTex") texture = std::move(picture);
    else textures[key] = std::move(picture);
}
std::string Material::GetTexture(const std::string& key) const {
    if (key == "_MainTex") return texture;
    auto it = textures.find(key);
    return it == textures.end() ? std::string() : it->second;
}
void Material::Configure(const ComponentConfig& cfg) {
    texture = cfg.String("texture", texture);
    color = cfg.Col("color", color);
    shader = cfg.String("shader", shader);
    // Table entries are merged into the maps, so names not listed keep their values. The nested
    // ComponentConfig carries the same error sink and a longer path, which places a bad entry
    // under its table.
    if (const auto* t = cfg.Table("floats")) {
        ComponentConfig one(*t, cfg.scene(), cfg.errors(), cfg.where() + ": floats");
        for (auto it = t->begin(); it != t->end(); ++it) floats[it.key()] = one.Float(it.key().c_str(), 0);
    }
    if (const auto* t = cfg.Table("textures")) {
        ComponentConfig one(*t, cfg.scene(), cfg.errors(), cfg.where() + ": textures");
        for (auto it = t->begin(); it != t->end(); ++it) textures[it.key()] = one.String(it.key().c_str());
    }
    if (const auto* t = cfg.Table("colors")) {
        ComponentConfig one(*t, cfg.scene(), cfg.errors(), cfg.where() + ": colors");
        for (auto it = t->begin(); it != t->end(); ++it) colors[it.key()] = one.Col(it.key().c_str(), Color{});
    }
}

void MeshRenderer::Configure(const ComponentConfig& cfg) {
    mesh = cfg.String("mesh", mesh);
    castShadows = cfg.Bool("castShadows", castShadows);
    enabled = cfg.Bool("enabled", enabled);
    std::string m = cfg.String("material");
    if (!m.empty()) material = cfg.scene().GetMaterial(m);
}

// ---- Camera ----------------------------------------------------------------------------------

float Camera::Aspect() const {
    float w = float(Engine::ScreenWidth()) * viewport.width;
    float h = float(Engine::ScreenHeight()) * viewport.height;
    return h > 0 ? w / h : 1.0f;
}

Vec3 Camera::ScreenToWorldPoint(Vec3 screen) const {
    const Transform& t = object()->transform;
    float w = float(Engine::ScreenWidth()) * viewport.width;
    float h = float(Engine::ScreenHeight()) * viewport.height;
    // On a screen 1920 wide with a full viewport, pixel 1440 gives 1440 / 1920 * 2 - 1 = 0.5. An
    // empty viewport divides by 1 instead of 0.
    float nx = (screen.x - viewport.x * Engine::ScreenWidth()) / (w > 0 ? w : 1) * 2 - 1;  // -1..1
    float ny = (screen.y - viewport.y * Engine::ScreenHeight()) / (h > 0 ? h : 1) * 2 - 1;
    if (orthographic) {
        Vec3 local{nx * orthographicSize * Aspect(), ny * orthographicSize, screen.z};
        return t.position() + t.rotation() * local;
    }
    // Half the height of the view one unit ahead: 0.577 at 60 degrees, so 5.77 at distance 10.
    // Offsets grow with screen.z; at 0 every pixel maps to the camera's own position.
    float halfH = std::tan(fieldOfView * 0.5f * kDeg2Rad);
    Vec3 local{nx * halfH * Aspect() * screen.z, ny * halfH * screen.z, screen.z};
    return t.position() + t.rotation() * local;
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
    const Transform& t = object()->transform;
    Vec3 local = t.rotation().Inverse() * (world - t.position());
    float w = float(Engine::ScreenWidth()) * viewport.width;
    float h = float(Engine::ScreenHeight()) * viewport.height;
    float nx, ny;
    if (orthographic) {
        nx = local.x / (orthographicSize * Aspect());
        ny = local.y / orthographicSize;
    } else {
        float halfH = std::tan(fieldOfView * 0.5f * kDeg2Rad);
        // A point level with the camera would divide by zero. Behind the camera z is negative and
        // x and y come out mirrored, so callers must check the returned z before using them.
        float z = local.z != 0 ? local.z : 1e-6f;
        nx = local.x / (halfH * Aspect() * z);
        ny = local.y / (halfH * z);
    }
    return {viewport.x * Engine::ScreenWidth() + (nx + 1) * 0.5f * w,
            viewport.y * Engine::ScreenHeight() + (ny + 1) * 0.5f * h, local.z};
}

void Camera::Configure(const ComponentConfig& cfg) {
    orthographic = cfg.Bool("orthographic", orthographic);
    fieldOfView = cfg.Float("fieldOfView", fieldOfView);
    orthographicSize = cfg.Float("orthographicSize", orthographicSize);
    nearClip = cfg.Float("near", nearClip);
    farClip = cfg.Float("far", farClip);
    depth = cfg.Float("depth", depth);
    background = cfg.Col("background", background);
    clearDepthOnly = cfg.Bool("clearDepthOnly", clearDepthOnly);
    cullingMask = cfg.Int("cullingMask", cullingMask);
    if (float v[4]; cfg.Numbers("viewport", v, 4)) viewport = {v[0], v[1], v[2], v[3]};
    enabled = cfg.Bool("enabled", enabled);
}

void Light::Configure(const ComponentConfig& cfg) {
    directional = cfg.Bool("directional", directional);
    color = cfg.Col("color", color);
    intensity = cfg.Float("intensity", intensity);
}

// ---- Audio -----------------------------------------------------------------------------------

namespace {
float g_master = 1;
std::vector<PlayedSound> g_played;
std::vector<AudioSource*> g_sources;
std::unordered_map<std::string, float> g_clipLengths;
}  // namespace

AudioSource::AudioSource() { g_sources.push_back(this); }
AudioSource::~AudioSource() { g_sources.erase(std::remove(g_sources.begin(), g_sources.end(), this), g_sources.end()); }

// Only notes the start time. isPlaying works out the end from the clock, so nothing has to clear
// playing_ when a clip runs out.
void AudioSource::Play() {
    playing_ = true;
    startedAt_ = Time::Now();
}
void AudioSource::Stop() { playing_ = false; }
void AudioSource::PlayOneShot(const std::string& clipName, float volumeScale) {
    // The scale applies on top of the source's volume: 0.8 and 0.5 are recorded as 0.4. The
    // source's own clip and playing state stay untouched.
    Audio::NotePlayed({clipName, volume * volumeScale, Time::Now(), this});
}
bool AudioSource::isPlaying() const {
    if (!playing_ || IsDestroyed()) return false;
    if (loop) return true;
    // A clip of 3 s at pitch 1.5 counts as playing for 2 s; a pitch of 0 or below counts as 1. An
    // unknown clip has length 0, so without loop it is over at once.
    float len = Audio::ClipLength(clip);
    return Time::Now() - startedAt_ < double(len) / (pitch > 0 ? pitch : 1);
}
void AudioSource::Configure(const ComponentConfig& cfg) {
    clip = cfg.String("clip", clip);
    volume = cfg.Float("volume", volume);
    pitch = cfg.Float("pitch", pitch);
    loop = cfg.Bool("loop", loop);
    playOnAwake = cfg.Bool("playOnAwake", playOnAwake);
    mute = cfg.Bool("mute", mute);
    if (playOnAwake && !clip.empty()) Play();
}
void AudioSource::OnAttach() {}

namespace Audio {
// PlayOneShot leaves this factor out of the volume it records; whoever plays the sound has to
// apply it.
void SetMasterVolume(float v) { g_master = Clamp01(v); }
float MasterVolume() { return g_master; }
float ClipLength(const std::string& clip) {
    if (clip.empty()) return 0;
    auto it = g_clipLengths.find(clip);
    if (it != g_clipLengths.end()) return it->second;
    float len = Resources::SoundLength(clip);
    g_clipLengths[clip] = len;
    return len;
}
std::vector<PlayedSound> TakePlayed() {
    std::vector<PlayedSound> out;
    out.swap(g_played);
    return out;
}
const std::vector<PlayedSound>& Played() { return g_played; }
void NotePlayed(PlayedSound s) {
    // Bounds the queue when nobody takes from it: at 4097 entries the oldest 2048 go, leaving 2049
    // before the new one is added.
    if (g_played.size() > 4096) g_played.erase(g_played.begin(), g_played.begin() + 2048);
    g_played.push_back(std::move(s));
}
const std::vector<AudioSource*>& Sources() { return g_sources; }
}  // namespace Audio

// ---- Particles and trails ------------------------------------------------------------------

namespace {
std::vector<ParticleSystem*> g_systems;
std::vector<TrailRenderer*> g_trails;
template <class T>
void Untrack(std::vector<T*>& list, T* c) { list.erase(std::remove(list.begin(), list.end(), c), list.end()); }
}  // namespace

// Effects::Step iterates over these two lists, so no particle system or trail may be created or
// deleted while it runs.
ParticleSystem::ParticleSystem() { g_systems.push_back(this); }
ParticleSystem::~ParticleSystem() { Untrack(g_systems, this); }
TrailRenderer::TrailRenderer() { g_trails.push_back(this); }
TrailRenderer::~TrailRenderer() { Untrack(g_trails, this); }

static Color LerpColor(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Colour and alpha are looked up separately. Each loop stops at the first key at or after t, so
// keys must be in ascending time; outside the first and last key the end values hold. Without keys
// the result is opaque white.
Color Gradient::Evaluate(float t) const {
    t = Clamp01(t);
    Color c{1, 1, 1, 1};
    if (!colorKeys.empty()) {
        c = colorKeys.front().color;
        for (size_t i = 1; i < colorKeys.size(); ++i) {
            const auto& a = colorKeys[i - 1];
            const auto& b = colorKeys[i];
            if (t <= b.time) {
                float span = b.time - a.time;
                c = t <= a.time ? a.color : LerpColor(a.color, b.color, span > 0 ? (t - a.time) / span : 1);
                break;
            }
            c = b.color;
        }
    }
    float alpha = 1;
    if (!alphaKeys.empty()) {
        alpha = alphaKeys.front().alpha;
        for (size_t i = 1; i < alphaKeys.size(); ++i) {
            const auto& a = alphaKeys[i - 1];
            const auto& b = alphaKeys[i];
            if (t <= b.time) {
                float span = b.time - a.time;
                // Alpha 1 at time 0.5 and 0 at time 1 give 0.5 for t = 0.75: 1 + (0 - 1) * 0.25 /
                // 0.5.
                alpha = t <= a.time ? a.alpha : a.alpha + (b.alpha - a.alpha) * (span > 0 ? (t - a.time) / span : 1);
                break;
            }
            alpha = b.alpha;
        }
    }
    // Replaces whatever alpha the colour keys carry.
    c.a = alpha;
    return c;
}

void ParticleSystem::Play() {
    // Play on a running system leaves its cycle alone; after a stop, emission gets a full duration
    // again.
    if (!playing_) cycleClock_ = 0;
    playing_ = true;
}
void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) Clear();
}
void ParticleSystem::Clear() { particles_.clear(); }

// Moves, ages and removes particles first and emits last, so a new particle stays at the origin
// with age 0 until the next step. Inactive or stopped systems return only after the ageing, which
// lets their remaining particles die out.
void ParticleSystem::Simulate(float dt) {
    Object* o = object();
    if (!o) return;
    bool active = o->activeInHierarchy();
    Vec3 origin = o->transform.position();
    // Local-space particles ride along with the object.
    if (!worldSpace) {
        // Only the shift of position is followed, not rotation. lastOrigin_ starts at zero, but
        // particles are emitted only after a step has set it, so the first step drags none along.
        Vec3 moved = origin - lastOrigin_;
        for (auto& p : particles_) p.position += moved;
    }
    lastOrigin_ = origin;
    for (auto& p : particles_) {
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        p.age += dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(), [](const Particle& p) { return p.age >= p.life; }),
                     particles_.end());
    if (!active || !playing_) return;
    cycleClock_ += dt;
    if (!looping && cycleClock_ > duration) {
        playing_ = false;
        return;
    }
    // Fractions carry over between steps: at rate 20 and dt 0.016 each step adds 0.32, so the
    // fourth reaches 1.28, emits one particle and keeps 0.28.
    emitClock_ += dt * rate;
    auto rnd = [this] {
        // Unsigned overflow wraps by definition. The fixed seed makes equal sequences of steps
        // emit equal particles. Dropping the low 8 bits leaves 24, which a float holds exactly, so
        // results run from 0 to just under 1.
        rng_ = rng_ * 1664525u + 1013904223u;
        return float(rng_ >> 8) / float(1u << 24);
    };
    while (emitClock_ >= 1 && particles_.size() < 2000) {
        emitClock_ -= 1;
        // a tilts away from forward by up to spread and b turns around that axis; a = 0 gives (0,
        // 0, 1). The object's rotation then aims the cone.
        float a = (rnd() * 2 - 1) * spread * kDeg2Rad, b = rnd() * 2 * kPi;
        Vec3 dir{std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), std::cos(a)};
        dir = o->transform.rotation() * dir;
        particles_.push_back({origin, dir * startSpeed, 0, lifetime, startSize});
    }
}

void ParticleSystem::Configure(const ComponentConfig& cfg) {
    worldSpace = cfg.String("simulationSpace", worldSpace ? "world" : "local") == "world";
    playOnAwake = cfg.Bool("playOnAwake", playOnAwake);
    looping = cfg.Bool("looping", looping);
    duration = cfg.Float("duration", duration);
    rate = cfg.Float("rate", rate);
    lifetime = cfg.Float("lifetime", lifetime);
    startSpeed = cfg.Float("startSpeed", startSpeed);
    startSize = cfg.Float("startSize", startSize);
    startColor = cfg.Col("startColor", startColor);
    gravity = cfg.V3("gravity", gravity);
    spread = cfg.Float("spread", spread);
    texture = cfg.String("texture", texture);
    if (const auto* g = cfg.Table("colorOverLifetime")) {
        // Keys are lists: colours [r, g, b, time], alphas [alpha, time].
        ComponentConfig gradient(*g, cfg.scene(), cfg.errors(), cfg.where() + ": colorOverLifetime");
        colorOverLifetimeEnabled = true;
        // Numbers reads a named member, so each bare list is first wrapped under "key". A bad key
        // is reported and skipped while the rest are added; n must not exceed the 4 floats of f.
        auto keys = [&](const char* member, size_t n, auto add) {
            const auto* list = gradient.List(member);
            if (!list) return;
            for (const auto& k : *list) {
                const nlohmann::json wrapped = {{"key", k}};
                ComponentConfig one(wrapped, cfg.scene());
                float f[4];
                if (one.Numbers("key", f, n)) add(f);
                else gradient.Fail(member, fmt::format("must list keys of {} numbers", n));
            }
        };
        // A given list replaces the default keys; without one they stay. [1, 0, 0, 0.5] means red
        // halfway through the life. Keys are stored as listed, so the list must ascend in time for
        // Evaluate.
        if (gradient.Has("colors")) colorOverLifetime.colorKeys.clear();
        keys("colors", 4, [&](const float* f) { colorOverLifetime.colorKeys.push_back({Color{f[0], f[1], f[2], 1}, f[3]}); });
        if (gradient.Has("alphas")) colorOverLifetime.alphaKeys.clear();
        keys("alphas", 2, [&](const float* f) { colorOverLifetime.alphaKeys.push_back({f[0], f[1]}); });
    }
    if (playOnAwake) playing_ = true;
}

// Points are kept oldest first. They expire by game time even while the object is inactive, so a
// trail fades out after its object is switched off.
void TrailRenderer::Sample() {
    Object* o = object();
    if (!o) return;
    double now = Time::Now();
    points_.erase(std::remove_if(points_.begin(), points_.end(),
                                 [&](const Point& p) { return now - p.born > double(time); }),
                  points_.end());
    if (time > 0 && o->activeInHierarchy()) {
        Vec3 pos = o->transform.position();
        // 1e-4 is a squared distance, so a point is added once the object is more than 0.01 units
        // from the last stored one; slow motion adds up until it passes that.
        if (points_.empty() || (points_.back().position - pos).SqrLength() > 1e-4f) points_.push_back({pos, now});
        if (points_.size() > 512) points_.erase(points_.begin());
    }
}

void TrailRenderer::Configure(const ComponentConfig& cfg) {
    time = cfg.Float("time", time);
    startWidth = cfg.Float("startWidth", startWidth);
    endWidth = cfg.Float("endWidth", endWidth);
    std::string m = cfg.String("material");
    if (!m.empty()) material = cfg.scene().GetMaterial(m);
}

namespace Effects {
// Destroyed components stay listed until their destructors run, so they are skipped here. dt
// reaches only the particles; trails read Time::Now themselves.
void Step(float dt) {
    for (auto* s : g_systems)
        if (!s->IsDestroyed()) s->Simulate(dt);
    for (auto* t : g_trails)
        if (!t->IsDestroyed()) t->Sample();
}
}  // namespace Effects

// Each string repeats what the class returns from TypeName; a renamed type has to change in both
// places to keep them equal.
void RegisterMediaComponents() {
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
    ComponentRegistry::Register<Camera>("Camera");
    ComponentRegistry::Register<Light>("Light");
    ComponentRegistry::Register<AudioSource>("AudioSource");
    ComponentRegistry::Register<AudioListener>("AudioListener");
    ComponentRegistry::Register<ParticleSystem>("ParticleSystem");
    ComponentRegistry::Register<TrailRenderer>("TrailRenderer");
}

}  // namespace engine
