// GLSL ES 3.00 sources of the desktop renderer: one surface program for meshes, trails,
// particles, widgets and the sky, built in a few variants so that each pixel runs only the
// work its surface needs (a software rasteriser pays for every instruction of every pixel).
// The sources have no #version line: the compiler puts it first, then the variant's defines.
#pragma once

namespace desktop::shaders {

// Surface variants, as bits of the key a program is built for.
constexpr unsigned kTextured = 1;  // TEXTURED: the picture times the tint
constexpr unsigned kBlob = 2;      // BLOB: the soft round ground shadow of a material without picture
constexpr unsigned kFog = 4;       // FOG: the haze colour added toward the distance

// Surface vertex stage. Light and fog are worked out per vertex (the field plane is a grid
// for that) and folded into one tint: colour × vertex colour × light × (1 − fog), so the
// pixel stage only multiplies the picture by it and adds the haze. uMode 1 is the
// wind-blown flag: the cloth moves more the farther a vertex is from the pole (texture u),
// at a pace set by the material's flutter parameters. uMode 2 draws positions as they are
// (clip space: the sky). uMode 3 is the crowd's front rows, hopping by uFlutter.
inline constexpr const char* kSurfaceVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform int uMode;
uniform float uTime;
uniform vec4 uWind;
uniform float uFlutter;
uniform float uFlutterFreq;
uniform vec4 uTiling;  // scale xy, offset zw
uniform vec4 uColor;
uniform int uLit;
uniform int uTwoSided;
uniform int uAdditive;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform float uFogDensity;
out vec2 vUv;
out vec4 vTint;
out vec3 vHaze;
void main() {
    vec3 p = aPos;
    vec3 n = aNormal;
    if (uMode == 1) {
        float edge = clamp(aUv.x, 0.0, 1.0);
        float pace = 5.0 + 60.0 * uFlutterFreq;
        float phase = uTime * pace - aUv.x * 7.0 + aUv.y * 1.7;
        float wave = sin(phase) * (0.08 + uFlutter) * 0.35 + sin(phase * 0.53 + 1.3) * 0.04;
        p.z += wave * edge;
        p += uWind.xyz * edge * 0.12;
        n = normalize(n + vec3(-cos(phase) * edge * 0.6, 0.0, 0.0));
    }
    if (uMode == 3) {
        // A figure of the crowd hops as a whole, each on a beat of its own (its phase is the
        // normal's x), as high as uFlutter.
        p.y += uFlutter * max(sin(uTime * 12.0 + aNormal.x * 6.2832), 0.0);
    }
    vec4 w = uModel * vec4(p, 1.0);
    vec3 light = vec3(1.0);
    if (uLit == 1) {
        float nl = dot(normalize(uNormalMat * n), uLightDir);
        if (uTwoSided == 1) nl = abs(nl);
        light = uAmbient + uLightColor * max(nl, 0.0);
    }
    float fog = uFogDensity > 0.0 ? 1.0 - exp(-distance(w.xyz, uCamPos) * uFogDensity) : 0.0;
    vec4 c = uColor * aColor;
    vTint = vec4(c.rgb * light * (1.0 - fog), c.a);
    // Additive surfaces only fade into the haze; the others take its colour.
    vHaze = uAdditive == 1 ? vec3(0.0) : uFogColor * fog;
    vUv = aUv * uTiling.xy + uTiling.zw;
    gl_Position = uMode == 2 ? vec4(aPos, 1.0) : uViewProj * w;
}
)";

inline constexpr const char* kSurfaceFragment = R"(
precision mediump float;
in vec2 vUv;
in vec4 vTint;
in vec3 vHaze;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec4 c = vTint;
#ifdef TEXTURED
    c *= texture(uTex, vUv);
#endif
#ifdef BLOB
    float d = length(vUv - vec2(0.5)) * 2.0;
    c.a *= 1.0 - smoothstep(0.35, 1.0, d);
#endif
#ifdef FOG
    c.rgb += vHaze;
#endif
    fragColor = c;
}
)";

}  // namespace desktop::shaders
