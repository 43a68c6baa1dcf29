// What the scene looks and sounds like: materials, mesh renderers, cameras, lights, sound
// sources, particle effects and trails. These hold state only; a renderer and a mixer read
// it (the desktop front end), and tests inspect it.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/object.h"
#include "platform/scene.h"

namespace engine {

class Material : public Configurable {
public:
    std::string name;
    std::string texture;  // picture path of the main texture, without extension
    Color color{1, 1, 1, 1};
    std::string shader = "lit";  // lit, unlit, transparent, additive, flag, shadow
    std::unordered_map<std::string, float> floats;
    std::unordered_map<std::string, Color> colors;
    std::unordered_map<std::string, std::string> textures;

    void SetFloat(const std::string& key, float v) { floats[key] = v; }
    float GetFloat(const std::string& key, float fallback = 0) const;
    void SetColor(const std::string& key, Color c);  // "_Color" is the main colour
    Color GetColor(const std::string& key) const;
    void SetTexture(const std::string& key, std::string picture);  // "_MainTex" is the main texture
    std::string GetTexture(const std::string& key) const;
    void Configure(const ComponentConfig& cfg) override;
};

class MeshRenderer : public Component, public Configurable {
public:
    const char* TypeName() const override { return "MeshRenderer"; }
    std::string mesh = "box";  // box, sphere, ball, plane, quad, cylinder, capsule, or a model name
    std::shared_ptr<Material> material;
    bool castShadows = false;
    void Configure(const ComponentConfig& cfg) override;
};

class Camera : public Component, public Configurable {
public:
    const char* TypeName() const override { return "Camera"; }
    bool orthographic = false;
    float fieldOfView = 60;   // vertical, degrees
    float orthographicSize = 5;  // half the vertical extent in world units
    float nearClip = 0.3f, farClip = 1000;
    Rect viewport{0, 0, 1, 1};   // normalised
    float depth = 0;            // draw order between cameras
    Color background{0.2f, 0.3f, 0.45f, 1};
    bool clearDepthOnly = false;
    int cullingMask = -1;       // layers drawn

    // Screen pixels (origin bottom-left) to world, at `distance` in front of the camera.
    Vec3 ScreenToWorldPoint(Vec3 screen) const;
    Vec3 WorldToScreenPoint(Vec3 world) const;  // z: distance in front of the camera
    float Aspect() const;
    void Configure(const ComponentConfig& cfg) override;
};

class Light : public Component, public Configurable {
public:
    const char* TypeName() const override { return "Light"; }
    bool directional = true;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    void Configure(const ComponentConfig& cfg) override;
};

// Marks the object the game hears from (the scene's camera). Everything plays at the master
// volume, so it holds no state; the advert audio ramps need one on the framework's object.
class AudioListener : public Component {
public:
    const char* TypeName() const override { return "AudioListener"; }
};

// One sound played without a source of its own (a one-shot), as the mixer and tests see it.
struct PlayedSound {
    std::string clip;
    float volume;
    double startTime;  // game time
    const void* source;  // the source that played it (null for fire-and-forget effects)
};

class AudioSource : public Component, public Configurable {
public:
    AudioSource();
    ~AudioSource() override;
    const char* TypeName() const override { return "AudioSource"; }
    std::string clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool mute = false;

    void Play();                                           // restarts the clip
    void Stop();
    void PlayOneShot(const std::string& clipName, float volumeScale = 1);
    bool isPlaying() const;
    double playStartedAt() const { return startedAt_; }    // game time of the last Play
    void Configure(const ComponentConfig& cfg) override;
    void OnAttach() override;

private:
    bool playing_ = false;
    double startedAt_ = 0;
};

namespace Audio {
void SetMasterVolume(float v);  // 0..1 over everything the game plays
float MasterVolume();
// Length of a clip in seconds, read from the clip's file once (0 when unknown).
float ClipLength(const std::string& clip);
// One-shots since the last take; the mixer plays them and tests read them.
std::vector<PlayedSound> TakePlayed();
const std::vector<PlayedSound>& Played();
void NotePlayed(PlayedSound s);
const std::vector<AudioSource*>& Sources();  // every live source, for the mixer
}  // namespace Audio

// A colour gradient over a particle's life, with colour and alpha keys at times 0..1.
struct Gradient {
    struct ColorKey { Color color; float time; };
    struct AlphaKey { float alpha; float time; };
    std::vector<ColorKey> colorKeys{{Color{1, 1, 1, 1}, 0}, {Color{1, 1, 1, 1}, 1}};
    std::vector<AlphaKey> alphaKeys{{1, 0}, {1, 1}};
    Color Evaluate(float t) const;
};

class ParticleSystem : public Component, public Configurable {
public:
    ParticleSystem();
    ~ParticleSystem() override;
    const char* TypeName() const override { return "ParticleSystem"; }
    bool worldSpace = false;     // simulate in world space (else in the object's local space)
    bool playOnAwake = true;
    bool looping = true;
    float duration = 1;          // seconds of emission per cycle
    float rate = 20;             // particles per second
    float lifetime = 1;
    float startSpeed = 1;
    float startSize = 0.2f;
    Color startColor{1, 1, 1, 1};
    Gradient colorOverLifetime;
    bool colorOverLifetimeEnabled = false;
    Vec3 gravity{0, 0, 0};
    float spread = 25;           // cone half-angle, degrees
    std::string texture;

    void Play();
    void Stop(bool clear = false);
    void Clear();
    bool isPlaying() const { return playing_; }
    // Advances the simulation (called by the frame loop for every live system).
    void Simulate(float dt);
    struct Particle { Vec3 position, velocity; float age, life, size; };
    const std::vector<Particle>& particles() const { return particles_; }
    void Configure(const ComponentConfig& cfg) override;

private:
    bool playing_ = false;
    float emitClock_ = 0, cycleClock_ = 0;
    Vec3 lastOrigin_{};
    std::vector<Particle> particles_;
    unsigned rng_ = 12345;
};

class TrailRenderer : public Component, public Configurable {
public:
    TrailRenderer();
    ~TrailRenderer() override;
    const char* TypeName() const override { return "TrailRenderer"; }
    float time = 0;      // lifetime of a trail point in seconds (0: no trail)
    float startWidth = 0.2f, endWidth = 0;
    std::shared_ptr<Material> material;
    struct Point { Vec3 position; double born; };
    const std::vector<Point>& points() const { return points_; }
    void Sample();       // adds the object's current position and ages old points
    void Clear() { points_.clear(); }
    void Configure(const ComponentConfig& cfg) override;

private:
    std::vector<Point> points_;
};

// Every live particle system and trail, for the frame loop and the renderer.
namespace Effects {
void Step(float dt);
}

void RegisterMediaComponents();

}  // namespace engine
