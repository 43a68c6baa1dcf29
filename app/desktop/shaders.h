// GLSL ES 3.00 sources of the desktop renderer: one surface program for meshes, trails,
// particles and widgets (switches in uniforms), and the sky gradient behind 3D cameras.
#pragma once

namespace desktop::shaders {

// Surface vertex stage. Light and fog are worked out per vertex (the field plane is a grid
// for that): software rasterisers spend their time per pixel. uMode 1 is the wind-blown
// flag: the cloth moves more the farther a vertex is from the pole (texture u), at a pace
// set by the material's flutter parameters.
inline constexpr const char* kSurfaceVertex = R"(#version 300 es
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
uniform int uLit;
uniform int uTwoSided;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform float uFogDensity;
out vec2 vUv;
out vec4 vColor;
out vec3 vLight;
out float vFog;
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
    vec4 w = uModel * vec4(p, 1.0);
    vLight = vec3(1.0);
    if (uLit == 1) {
        float nl = dot(normalize(uNormalMat * n), uLightDir);
        if (uTwoSided == 1) nl = abs(nl);
        vLight = uAmbient + uLightColor * max(nl, 0.0);
    }
    vFog = uFogDensity > 0.0 ? 1.0 - exp(-distance(w.xyz, uCamPos) * uFogDensity) : 0.0;
    vUv = aUv * uTiling.xy + uTiling.zw;
    vColor = aColor;
    gl_Position = uViewProj * w;
}
)";

// Surface fragment stage: colour × vertex colour × texture, then light and fog; uShadow
// draws a soft round blob when the material has no texture.
inline constexpr const char* kSurfaceFragment = R"(#version 300 es
precision mediump float;
in vec2 vUv;
in vec4 vColor;
in vec3 vLight;
in float vFog;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform int uUseTex;
uniform int uShadow;
uniform int uAdditive;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    vec4 c = uColor * vColor;
    if (uUseTex == 1) c *= texture(uTex, vUv);
    if (uShadow == 1 && uUseTex == 0) {
        float d = length(vUv - vec2(0.5)) * 2.0;
        c.a *= 1.0 - smoothstep(0.35, 1.0, d);
    }
    c.rgb *= vLight;
    c.rgb = uAdditive == 1 ? c.rgb * (1.0 - vFog) : mix(c.rgb, uFogColor, vFog);
    fragColor = c;
}
)";

// Sky: a full-viewport quad whose normal slot carries the world direction of each corner.
inline constexpr const char* kSkyVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
out vec3 vDir;
void main() {
    vDir = aNormal;
    gl_Position = vec4(aPos.xy, 0.9999, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec3 vDir;
uniform vec3 uZenith;
uniform vec3 uHorizon;
out vec4 fragColor;
void main() {
    float up = clamp(normalize(vDir).y, 0.0, 1.0);
    fragColor = vec4(mix(uHorizon, uZenith, pow(up, 0.55)), 1.0);
}
)";

}  // namespace desktop::shaders
