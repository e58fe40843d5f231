// The renderer's shaders. Written as GLSL 3.30 core but kept to what GLSL ES 3.00 also has
// (explicit float literals, precision statements, no implicit int to float), so the same
// sources carry to GLES 3 devices with only the version line changed.
#pragma once

#include <string>

namespace engine::shaders {

// The standard surface's paths that not every frame needs (kSurfaceVertex, kSurfaceFragment);
// a program is compiled for each set a frame asks for.
enum SurfacePath : unsigned {
    // Brings in the detail weights and the texture lookup. The lookup still asks for uMode 4 and a
    // pixel nearer than uGroundDetailDistance, so other modes keep their plain colour in a program
    // that has this path.
    kGroundDetailPath = 1,
    // Brings in the water boxes and the depth under them. An instance without flag 2 gets a depth
    // of -10, well below the -0.3 where the shore's shading starts, so it may share this program
    // and look the same.
    kShorePath = 2,
    // Fog is eased: a quarter of the way through uFogRange its share is 0.25 * 0.25 * 2.5, about
    // 0.16. Without this path a mesh keeps its full colour at any distance, so leaving it out
    // changes nothing only for what lies wholly nearer than uFogRange.x, where the share is 0.
    kFogPath = 4,
    // The three taps' offsets, (0, t), (0.866t, -0.5t) and (-0.866t, -0.5t), sum to zero, so
    // softening widens a shadow's edge without shifting it. Without this path a pixel that looks
    // up the shadow map takes one tap at any distance.
    kSoftShadowPath = 8,
    // An instance without flag 4 skips the test and keeps its pixels. This path or the cross-fade
    // also brings in uScreenDoor, which must then be bound to the 64 x 64 threshold tile, as
    // texelFetch wraps its coordinates by & 63.
    kNearFadePath = 16,
    // The share travels in iReceive above the three low flags. For a half-way change with shadows,
    // the nearer copy carries 128 * 8 + 1 = 1025 and the farther (256 + 128) * 8 + 1 = 3073, which
    // the vertex stage turns into vCross 0.5 and -0.5. The nearer then drops thresholds below 0.5
    // and the farther those from 0.5 up, so both copies must carry the same share in a frame or
    // pixels are doubled or left open.
    kCrossFadePath = 32
};
// The sum of the six bits above. A seventh path would take 64 and make this 127, and would need
// its own line in surfaceDefines, since a bit with no line there compiles to the same text as its
// absence.
inline constexpr unsigned kAllSurfacePaths = 63;

// The preprocessor lines for a set of paths, in a fixed order, so equal sets give equal text: 5
// gives FT_GROUND_DETAIL and FT_FOG, 0 an empty string. Both stages of a program need the same
// lines, because vGround, vWater, vFade and vCross are declared under these names on each side,
// and a fragment stage must not read an input its vertex stage does not write. They have to come
// after the #version line, which GLSL wants first.
inline std::string surfaceDefines(unsigned paths) {
    std::string d;
    // The newline belongs to each define: a directive runs to the end of its line, so without it
    // the next one would be swallowed into this one's value.
    if (paths & kGroundDetailPath) d += "#define FT_GROUND_DETAIL\n";
    if (paths & kShorePath) d += "#define FT_SHORE\n";
    if (paths & kFogPath) d += "#define FT_FOG\n";
    if (paths & kSoftShadowPath) d += "#define FT_SOFT_SHADOWS\n";
    if (paths & kNearFadePath) d += "#define FT_NEAR_FADE\n";
    if (paths & kCrossFadePath) d += "#define FT_CROSS_FADE\n";
    return d;
}

// One mesh a draw, placed by uniforms rather than by instance attributes. Its outputs are the
// inputs that kWaterFragment and kProjectorFragment declare, so the names and types must change
// together. uNormalOffset is applied after the model matrix and so is in world units; it moves
// only the point looked up in the shadow map, not the one drawn. vLight stays in clip space, and
// sunShadow does the divide and the mapping to 0..1. gl_Position is not invariant here, so its
// depths are not promised to equal kDepthVertex's to the bit.
inline constexpr const char* kMeshVertex = R"(#version 330 core
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColour;
uniform mat4 uModel;
uniform mat3 uNormalMatrix;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uNormalOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vColour;
out vec4 vLight;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vec3 n = normalize(uNormalMatrix * aNormal);
    vWorld = world.xyz;
    vNormal = n;
    vColour = aColour;
    vLight = uLightViewProj * vec4(world.xyz + n * uNormalOffset, 1.0);
    gl_Position = uViewProj * world;
}
)";

// Shared lighting: sun with soft shadows (one bilinear compare tap: the driver's 2x2 filter,
// a quarter of the cost of four taps, which software GL feels on every ground pixel), hemispheric
// ambient, distance fog.
#define FT_LIGHTING_GLSL                                                                          \
    "uniform vec3 uSunDir;\n"                                                                     \
    "uniform vec3 uSunColour;\n"                                                                  \
    "uniform vec3 uAmbient;\n"                                                                    \
    "uniform vec3 uFogColour;\n"                                                                  \
    "uniform vec2 uFogRange;\n"                                                                   \
    "uniform vec3 uCameraPos;\n"                                                                  \
    "uniform float uShadowsOn;\n"                                                                 \
    "uniform float uShadowTexel;\n"                                                               \
    "uniform highp sampler2DShadow uShadowMap;\n"                                                 \
    "float sunShadow(vec4 lightPos) {\n"                                                          \
    "    vec3 p = lightPos.xyz / lightPos.w * 0.5 + 0.5;\n"                                       \
    "    if (uShadowsOn < 0.5 || p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 ||\n"       \
    "        p.z >= 1.0) return 1.0;\n"                                                           \
    "    return texture(uShadowMap, vec3(p.xy, p.z - 0.0008));\n"                                 \
    "}\n"                                                                                         \
    "vec3 applyFog(vec3 c, vec3 world) {\n"                                                       \
    "    float d = length(world - uCameraPos);\n"                                                 \
    "    float f = clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);\n" \
    "    return mix(c, uFogColour, f * f * (3.0 - 2.0 * f));\n"                                   \
    "}\n"

// The standard surface. Meshes are flat-shaded (one normal a face), so sun and sky light per
// vertex are exact and leave the per-pixel work, which is what software GL pays for most.
// Both sides are lit in the vertex stage; the pixel picks by facing. Fog stays per pixel:
// a large plane's far corners would fog it all.
// The ground's detail, the shore, the fog, the soft shadow taps, the near fade and the cross-fade
// between a prop's copies are each compiled in only where a run of meshes has use for them
// (FT_GROUND_DETAIL, FT_SHORE, FT_FOG, FT_SOFT_SHADOWS, FT_NEAR_FADE, FT_CROSS_FADE;
// surfaceDefines): a software driver runs every path of a fragment shader for every pixel, taken
// or not.
inline constexpr const char* kSurfaceVertex = R"(#version 330 core
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aColour;
// Per instance: model matrix, normal matrix, colour, and flags: takes shadows (1), reaches
// near water (2), fades near the camera (4); above those (flags >> 3) the cross-fade between a
// prop's copies: 1..255 for the nearer copy and 257..511 for the farther one, less 256 the
// farther copy's share of the pixels in 256ths (0: none).
layout(location = 3) in mat4 iModel;
layout(location = 7) in mat3 iNormal;
layout(location = 10) in vec4 iColour;
layout(location = 11) in float iReceive;
layout(location = 12) in vec4 aGround;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform float uNormalOffset;
uniform vec3 uSunDir;
uniform vec3 uCameraPos;
#ifdef FT_SHORE
// Water surfaces near the ground: box (x0, z0, x1, z1) and height.
uniform vec4 uWaterBox[4];
uniform float uWaterLevel[4];
uniform int uWaterCount;
out float vWater;  // metres under the water's surface here (negative: above it)
#endif
#ifdef FT_GROUND_DETAIL
out vec4 vGround;  // detail weights
#endif
out vec3 vColour;
out vec3 vShade;  // sun on the front, sun on the back, sky light on the front
out vec3 vLight;  // position in the sun's shadow map, 0..1
out vec3 vEye;    // from the camera
flat out float vAlpha;
flat out float vReceive;
#ifdef FT_NEAR_FADE
flat out float vFade;
#endif
#ifdef FT_CROSS_FADE
flat out float vCross;  // the farther copy's share: positive on the nearer copy, negative on it
#endif
// The depth pre-pass (kDepthVertex) must land on exactly these depths.
invariant gl_Position;
void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
    vec3 n = normalize(iNormal * aNormal);
    float d = dot(n, uSunDir);
    vColour = aColour * iColour.rgb;
    vAlpha = iColour.a;
    int flags = int(iReceive + 0.5);
    vReceive = float(flags & 1);
#ifdef FT_NEAR_FADE
    vFade = float((flags >> 2) & 1);
#endif
#ifdef FT_CROSS_FADE
    int cross = flags >> 3;
    vCross = ((cross & 256) != 0 ? -1.0 : 1.0) * float(cross & 255) / 256.0;
#endif
    vShade = vec3(max(d, 0.0), max(-d, 0.0), 0.78 + 0.22 * n.y);
    vEye = world.xyz - uCameraPos;
#ifdef FT_GROUND_DETAIL
    vGround = aGround;
#endif
#ifdef FT_SHORE
    // Away from every water box the depth is held a metre above any surface, so a face
    // reaching across a box's edge never interpolates through the shore band. Only what
    // reaches near water looks (the instance says so).
    float water = -10.0;
    if ((flags & 2) != 0) {
        for (int i = 0; i < 4; ++i) {
            if (i >= uWaterCount) break;
            vec4 b = uWaterBox[i];
            float depth = uWaterLevel[i] - world.y;
            bool inside = world.x > b.x && world.x < b.z && world.z > b.y && world.z < b.w;
            water = max(water, inside ? depth : min(depth, -1.0));
        }
    }
    vWater = water;
#endif
    // The sun's projection is orthographic: no divide needed, and it interpolates exactly.
    vLight = (uLightViewProj * vec4(world.xyz + n * uNormalOffset, 1.0)).xyz * 0.5 + 0.5;
    gl_Position = uViewProj * world;
}
)";

// Discards come first, then light, shore and fog, so fog also covers foam and wet ground. Unlit
// meshes skip light and shore but still take fog. The door's thresholds run from 0.5/256 to
// 255.5/256, strictly inside 0..1, so a near-fade share of 0 drops each pixel and a share of 1
// drops none. A back face gets its sky light as 1.56 - vShade.z, which is 0.78 - 0.22 * n.y: for a
// normal straight up, 1.0 on the front and 0.56 on the back. The small amount taken off p.z keeps
// a surface from shadowing itself.
inline constexpr const char* kSurfaceFragment = R"(#version 330 core
precision highp float;
in vec3 vColour;
in vec3 vShade;
in vec3 vLight;
in vec3 vEye;
flat in float vAlpha;
flat in float vReceive;
uniform int uMode;  // 0 lit, 1 unlit, 2 emissive, 4 lit ground
uniform vec2 uFogRange;
uniform vec3 uSunColour;
uniform vec3 uAmbient;
uniform vec3 uFogColour;
uniform float uShadowsOn;
uniform highp sampler2DShadow uShadowMap;
#ifdef FT_SOFT_SHADOWS
uniform float uShadowTexel;
uniform float uSoftShadowDistance;
#endif
#ifdef FT_GROUND_DETAIL
in vec4 vGround;
uniform float uGroundDetailDistance;
uniform sampler2D uGroundDetail;
uniform float uGroundScale;  // detail repeats per metre
uniform vec3 uCameraPos;
#endif
#ifdef FT_SHORE
in float vWater;
uniform vec3 uWaterColour;   // of the water nearest the camera
#endif
#ifdef FT_NEAR_FADE
flat in float vFade;
uniform vec2 uNearFade;  // metres from the camera: gone nearer than x, whole from y
#endif
#ifdef FT_CROSS_FADE
flat in float vCross;
#endif
#if defined(FT_NEAR_FADE) || defined(FT_CROSS_FADE)
// A screen door, cheaper than blending and needing no sorting: a mesh drops the pixels whose
// threshold its share kept is not above. The thresholds are a 64 x 64 tile of blue noise
// (screen_door.h): no grid for the eye to pick out (an ordered dither's 4 x 4 stipple), no
// clumps (white noise's). The same in every frame: a pattern that moved would shimmer.
uniform sampler2D uScreenDoor;
float screenDoor() {
    return (texelFetch(uScreenDoor, ivec2(gl_FragCoord.xy) & 63, 0).r * 255.0 + 0.5) / 256.0;
}
#endif
out vec4 fragColour;
void main() {
#if defined(FT_NEAR_FADE) || defined(FT_CROSS_FADE)
    float door = screenDoor();
#endif
#ifdef FT_NEAR_FADE
    if (vFade > 0.5) {
        float keep = clamp((length(vEye) - uNearFade.x) / max(uNearFade.y - uNearFade.x, 0.001),
                           0.0, 1.0);
        if (keep <= door) discard;
    }
#endif
#ifdef FT_CROSS_FADE
    // Both copies go by the same threshold: the nearer gives up exactly the pixels the
    // farther takes, so the prop is neither doubled nor holed while it changes copy.
    if (vCross != 0.0 && (vCross > 0.0 ? door < vCross : door >= -vCross)) discard;
#endif
    float ndl = gl_FrontFacing ? vShade.x : vShade.y;
    float hemi = gl_FrontFacing ? vShade.z : 1.56 - vShade.z;
    vec3 base = vColour;
#ifdef FT_GROUND_DETAIL
    if (uMode == 4 && dot(vEye, vEye) < uGroundDetailDistance * uGroundDetailDistance) {
        // Each pattern of the detail texture lightens or darkens by its weight here. Farther
        // out its mipmaps average to grey anyway, so those pixels skip the lookup.
        vec2 uv = (vEye.xz + uCameraPos.xz) * uGroundScale;
        float d = dot(vGround, texture(uGroundDetail, uv) - vec4(0.5)) * 2.0;
        base *= 1.0 + d;
    }
#endif
    vec3 c = base;
    if (uMode != 1) {
        vec3 p = vLight;
        float shadow = 1.0;
        if (vReceive > 0.5 && ndl > 0.0 && uShadowsOn > 0.5 && p.x > 0.0 && p.x < 1.0 &&
            p.y > 0.0 && p.y < 1.0 && p.z < 1.0)
        {
            // Near the camera three filtered taps on a circle of a texel (a soft edge over
            // about two texels in every direction, no stair steps); farther one tap, where a
            // texel covers few pixels. The far pixels' tap is the first of the three with no
            // offset, so a pixel pays three taps, not the three plus the one.
            float z = p.z - 0.0008;
#ifdef FT_SOFT_SHADOWS
            bool soft = dot(vEye, vEye) < uSoftShadowDistance * uSoftShadowDistance;
            float t = uShadowTexel;
            float first = texture(uShadowMap, vec3(p.xy + (soft ? vec2(0.0, t) : vec2(0.0)), z));
            shadow = soft ? (first +
                             texture(uShadowMap, vec3(p.xy + vec2(0.866 * t, -0.5 * t), z)) +
                             texture(uShadowMap, vec3(p.xy + vec2(-0.866 * t, -0.5 * t), z))) /
                                3.0
                          : first;
#else
            shadow = texture(uShadowMap, vec3(p.xy, z));
#endif
        }
        c = base * (uAmbient * hemi + uSunColour * ndl * shadow);
        if (uMode == 2) c += base * 0.8;
    }
#ifdef FT_SHORE
    if (vWater > -0.3 && uMode != 1) {
        // The shore: ground darkens as it gets wet, a line of foam where it meets the water,
        // and under the surface it fades into the water's colour with depth.
        vec3 water = uWaterColour * (uAmbient + uSunColour * 0.45);
        c *= 1.0 - 0.38 * smoothstep(-0.3, 0.0, vWater);
        c = mix(c, water, clamp(vWater * 0.7, 0.0, 0.85));
        float foam = 1.0 - smoothstep(0.0, 0.07, abs(vWater + 0.03));
        c = mix(c, (uAmbient + uSunColour) * 0.9, foam * 0.5);
    }
#endif
#ifdef FT_FOG
    float f = clamp((length(vEye) - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0,
                    1.0);
    c = mix(c, uFogColour, f * f * (3.0 - 2.0 * f));
#endif
    fragColour = vec4(c, vAlpha);
}
)";

// Goes with kMeshVertex. The lighting macro is itself string literals, joined here between the
// declarations and main, so its uniforms and functions exist before they are used and must not be
// declared twice. The swells' phases come from world position, so neighbouring water bodies ripple
// as one. Full shadow halves the sun's diffuse light but removes the glint. Seen head-on fresnel
// is 0; at a cosine of 0.5 it is 0.125 and adds about 0.03 to alpha; at grazing angles it nears 1
// and adds 0.25. The colour is not multiplied by alpha, unlike the particles'.
inline constexpr const char* kWaterFragment =
    "#version 330 core\n"
    "precision highp float;\n"
    "in vec3 vWorld;\n"
    "in vec3 vNormal;\n"
    "in vec3 vColour;\n"
    "in vec4 vLight;\n"
    "uniform vec4 uColour;\n"
    "uniform float uTime;\n"
    "uniform float uReceiveShadows;\n"
    "out vec4 fragColour;\n" FT_LIGHTING_GLSL
    R"(
void main() {
    // Only the surface itself: a water body's walls and floor (a cylinder's sides and
    // bottom) would show through it as grey faces.
    if (vNormal.y < 0.5) discard;
    // Two slow crossing swells tilt the normal: a gentle shimmer, no geometry needed.
    vec2 p = vWorld.xz;
    float a = sin(p.x * 0.35 + uTime * 0.9) + sin(p.y * 0.42 - uTime * 0.7);
    float b = sin((p.x + p.y) * 0.6 + uTime * 1.3) * 0.5;
    vec3 n = normalize(vNormal + vec3(cos(p.x * 0.35 + uTime * 0.9) * 0.06 + b * 0.04, 0.0,
                                      cos(p.y * 0.42 - uTime * 0.7) * 0.06 - b * 0.04));
    vec3 view = normalize(uCameraPos - vWorld);
    float fresnel = pow(1.0 - max(dot(n, view), 0.0), 3.0);
    vec3 h = normalize(view + uSunDir);
    float specular = pow(max(dot(n, h), 0.0), 120.0);
    float shadow = uReceiveShadows > 0.5 ? sunShadow(vLight) : 1.0;
    vec3 base = vColour * uColour.rgb;
    vec3 c = base * (uAmbient + uSunColour * max(dot(n, uSunDir), 0.0) * (0.5 + 0.5 * shadow));
    c = mix(c, uFogColour, fresnel * 0.35) + uSunColour * specular * shadow * 0.9;
    c += vec3(0.03) * a;
    float alpha = clamp(uColour.a + fresnel * 0.25 + specular, 0.0, 1.0);
    fragColour = vec4(applyFog(c, vWorld), alpha);
}
)";

// The matrix at location 3 takes locations 3 to 6, one a column, as in kSurfaceVertex, so the two
// can read the same instance data. uLightViewProj must be the matrix the surface is then drawn
// with, or shadows come away from what casts them. The normal offset is left out on purpose: the
// map holds true positions, and only the lookup is shifted. The brackets take the vertex to the
// world first, which costs two matrix by vector products instead of a matrix by matrix one.
inline constexpr const char* kShadowVertex = R"(#version 330 core
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 iModel;  // per instance
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * (iModel * vec4(aPosition, 1.0)); }
)";

// Depth only, for a camera's pre-pass: the surface's positions to the bit (both invariant).
inline constexpr const char* kDepthVertex = R"(#version 330 core
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 iModel;  // per instance
uniform mat4 uViewProj;
invariant gl_Position;
void main() {
    vec4 world = iModel * vec4(aPosition, 1.0);
    gl_Position = uViewProj * world;
}
)";

// Depth comes from the rasteriser, so the colour matters only where a colour buffer is attached
// and written. Nothing is discarded: a mesh that kSurfaceFragment thins by its screen door still
// fills its whole outline in a pass drawn with this stage.
inline constexpr const char* kShadowFragment = R"(#version 330 core
precision highp float;
out vec4 fragColour;
void main() { fragColour = vec4(1.0); }
)";

// One triangle covering the screen; uv 0..1.
inline constexpr const char* kFullscreenVertex = R"(#version 330 core
precision highp float;
out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The sky's triangle sits on the far plane: drawn after the opaque meshes, the depth test
// leaves only the pixels nothing covers.
// The sky: one triangle over the screen at the far plane. The view has no translation, so
// far-plane points are the view ray scaled by one common depth: they interpolate exactly
// across the screen, and each pixel only normalises its ray.
inline constexpr const char* kSkyVertex = R"(#version 330 core
precision highp float;
uniform mat4 uInverseViewProj;
out vec3 vRay;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    vec4 a = uInverseViewProj * vec4(p, -1.0, 1.0);
    vec4 b = uInverseViewProj * vec4(p, 1.0, 1.0);
    vRay = b.xyz / b.w - a.xyz / a.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Both sides of the horizon start from the same colour at up = 0, so no seam shows; below it the
// sky has turned wholly to fog by up = -1/6, and above it pow sees only positive values, as GLSL
// requires. The 1e-6 floors keep inversesqrt finite when looking straight up or down, and log2
// finite when facing away from the sun, where both powers then come out as practically 0. Five
// degrees off the sun, the disc is at about 3% of its peak and the glow at 86%. uSunDir and
// uSunAcross must be unit length.
inline constexpr const char* kSkyFragment = R"(#version 330 core
precision highp float;
in vec3 vRay;
uniform vec3 uSkyTop;
uniform vec3 uSkyHorizon;
uniform vec3 uFogColour;
uniform vec3 uSunDir;
uniform vec3 uSunColour;
uniform vec2 uSunAcross;  // the sun's direction along the ground, unit length
out vec4 fragColour;
void main() {
    vec3 dir = normalize(vRay);
    float up = dir.y;
    // The horizon warms and brightens towards the sun's side of the sky.
    vec2 across = dir.xz * inversesqrt(max(dot(dir.xz, dir.xz), 1e-6));
    vec2 sunFlat = uSunAcross;
    float toward = max(dot(across, sunFlat), 0.0);
    vec3 horizon = mix(uSkyHorizon, uSkyHorizon * vec3(1.1, 1.02, 0.86) + uSunColour * 0.05,
                       toward * toward);
    vec3 c = up > 0.0 ? mix(horizon, uSkyTop, pow(up, 0.55))
                      : mix(horizon, uFogColour, clamp(-up * 6.0, 0.0, 1.0));
    // The sun's disc and glow share one logarithm (a power is an exp2 of a log2).
    float l = log2(max(dot(dir, uSunDir), 1e-6));
    c += uSunColour * (exp2(l * 900.0) * 1.2 + exp2(l * 40.0) * 0.18);
    fragColour = vec4(c, 1.0);
}
)";

// Positions arrive in world space, already spread into the particle's corners: there is no model
// matrix, and nothing here turns a quad to the camera. aCorner does not move the vertex; it only
// tells the fragment stage where in the particle a pixel lies, and must reach 1 from the centre at
// the quad's sides for the round shape to fit.
inline constexpr const char* kParticleVertex = R"(#version 330 core
precision highp float;
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in vec4 aColour;
uniform mat4 uViewProj;
out vec2 vCorner;
out vec4 vColour;
out vec3 vWorld;
void main() {
    vCorner = aCorner;
    vColour = aColour;
    vWorld = aPosition;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// The disc is solid out to r = 0.6 and falls to nothing at r = 1: at 0.8, (1 - 0.8) * 2.5 gives
// half. Distance thins the particle instead of tinting it with the fog's colour, and in a straight
// line, not eased as on the surface: with a fog range of 20 to 100, a particle at 60 keeps half
// its alpha. The colour goes out multiplied by alpha, so the blend must take the source with a
// factor of one, or alpha would count twice.
inline constexpr const char* kParticleFragment = R"(#version 330 core
precision highp float;
in vec2 vCorner;
in vec4 vColour;
in vec3 vWorld;
uniform vec3 uCameraPos;
uniform vec2 uFogRange;
out vec4 fragColour;
void main() {
    float r = length(vCorner);
    float a = vColour.a * clamp((1.0 - r) * 2.5, 0.0, 1.0);
    float d = length(vWorld - uCameraPos);
    a *= 1.0 - clamp((d - uFogRange.x) / max(uFogRange.y - uFogRange.x, 0.001), 0.0, 1.0);
    if (a <= 0.003) discard;
    fragColour = vec4(vColour.rgb * a, a);
}
)";

// Draws a mesh again through kMeshVertex and finds each pixel's place in the projector's picture.
// The test on p.w must come before the divide: a point behind the projector would otherwise be
// mirrored into the picture. What passes the box test has ndc within -1..1, so the lookup stays
// within 0..1. uProjectorDir points the way the light travels and must be unit length; faces
// turned away get 0. Strength and facing scale the colour while alpha stays 1, so an unlit pixel
// comes out as opaque black, which adds nothing when blended by addition.
inline constexpr const char* kProjectorFragment = R"(#version 330 core
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec3 vColour;
in vec4 vLight;
uniform mat4 uProjectorViewProj;
uniform vec3 uProjectorDir;
uniform sampler2D _ShadowTex;
uniform vec4 uColour;
uniform float uStrength;
out vec4 fragColour;
void main() {
    vec4 p = uProjectorViewProj * vec4(vWorld, 1.0);
    if (p.w <= 0.0) discard;
    vec3 ndc = p.xyz / p.w;
    if (abs(ndc.x) > 1.0 || abs(ndc.y) > 1.0 || ndc.z < -1.0 || ndc.z > 1.0) discard;
    float facing = max(dot(normalize(vNormal), -uProjectorDir), 0.0);
    vec2 edge = smoothstep(vec2(1.0), vec2(0.8), abs(ndc.xy));
    vec3 c = texture(_ShadowTex, ndc.xy * 0.5 + 0.5).rgb * uColour.rgb * uStrength;
    fragColour = vec4(c * facing * edge.x * edge.y, 1.0);
}
)";

// Pairs with kFullscreenVertex for vUV. The source's alpha is dropped and 1 written, so the copy
// is opaque whatever the source held there; kOverlayFragment is the one that passes alpha on. Any
// change of size is left to the texture's own filter.
inline constexpr const char* kCopyFragment = R"(#version 330 core
precision highp float;
in vec2 vUV;
uniform sampler2D _MainTex;
out vec4 fragColour;
void main() { fragColour = vec4(texture(_MainTex, vUV).rgb, 1.0); }
)";

// An overlay camera's picture over the screen: its colour is premultiplied by its coverage.
inline constexpr const char* kOverlayFragment = R"(#version 330 core
precision highp float;
in vec2 vUV;
uniform sampler2D _MainTex;
out vec4 fragColour;
void main() { fragColour = texture(_MainTex, vUV); }
)";

// Separable blur along `offsets` (in texels), then a blend towards the water's depth colour.
inline constexpr const char* kUnderwaterFragment = R"(#version 330 core
precision highp float;
in vec2 vUV;
uniform sampler2D _MainTex;
uniform vec4 _MainTex_TexelSize;
uniform vec4 _DepthColor;
uniform float _UnderwaterColorFade;
uniform vec4 offsets;
out vec4 fragColour;
void main() {
    vec2 step = offsets.xy * _MainTex_TexelSize.xy * 1.5;
    vec3 c = texture(_MainTex, vUV).rgb * 0.3;
    c += texture(_MainTex, vUV + step).rgb * 0.2;
    c += texture(_MainTex, vUV - step).rgb * 0.2;
    c += texture(_MainTex, vUV + step * 2.0).rgb * 0.15;
    c += texture(_MainTex, vUV - step * 2.0).rgb * 0.15;
    fragColour = vec4(mix(c, _DepthColor.rgb, clamp(_UnderwaterColorFade, 0.0, 1.0)), 1.0);
}
)";

// Positions are in uScreen's units from the top left with y down: on a 1280 x 720 screen, (320,
// 180) becomes (-0.5, 0.5). Depth is constant, so painting order alone decides what covers what.
// For shapes other than glyphs aLocal must be in pixels, because the fragment stage fades each
// edge over one unit of distance; for glyphs it is the font texture's coordinate. What aShape and
// aExtra hold depends on the kind, so a triangle's three vertices must share one kind: it is
// interpolated, and drawUI picks the program by the first vertex.
inline constexpr const char* kUiVertex = R"(#version 330 core
precision highp float;
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aLocal;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec4 aShape;
layout(location = 4) in vec4 aExtra;
layout(location = 5) in float aKind;
uniform vec2 uScreen;
out vec2 vLocal;
out vec4 vColour;
out vec4 vShape;
out vec4 vExtra;
out float vKind;
void main() {
    vLocal = aLocal;
    vColour = aColour;
    vShape = aShape;
    vExtra = aExtra;
    vKind = aKind;
    vec2 ndc = vec2(aPosition.x / uScreen.x * 2.0 - 1.0, 1.0 - aPosition.y / uScreen.y * 2.0);
    gl_Position = vec4(ndc, 0.0, 1.0);
}
)";

// Shapes by signed distance, so every edge is anti-aliased at any size. One program for each
// group of kinds (FT_UI_SOLID, FT_UI_GLYPH, FT_UI_BOX, none: every kind), chosen per run of
// triangles: a software rasteriser runs every branch of a shader for every pixel, and at a
// phone's 2532 x 1170 the UI's panels are a good share of the screen.
inline constexpr const char* kUiFragment = R"(#version 330 core
precision highp float;
in vec2 vLocal;
in vec4 vColour;
in vec4 vShape;
in vec4 vExtra;
in float vKind;
uniform sampler2D uFont;
out vec4 fragColour;
float roundBox(vec2 p, vec2 h, float r) {
    vec2 q = abs(p) - h + vec2(r);
    return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}
float segment(vec2 p, vec2 b) {
    float t = clamp(dot(p, b) / max(dot(b, b), 0.0001), 0.0, 1.0);
    return length(p - b * t);
}
float triangle(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
    vec2 e0 = p1 - p0, e1 = p2 - p1, e2 = p0 - p2;
    vec2 v0 = p - p0, v1 = p - p1, v2 = p - p2;
    vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / dot(e0, e0), 0.0, 1.0);
    vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / dot(e1, e1), 0.0, 1.0);
    vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / dot(e2, e2), 0.0, 1.0);
    float s = sign(e0.x * e2.y - e0.y * e2.x);
    vec2 d = min(min(vec2(dot(pq0, pq0), s * (v0.x * e0.y - v0.y * e0.x)),
                     vec2(dot(pq1, pq1), s * (v1.x * e1.y - v1.y * e1.x))),
                 vec2(dot(pq2, pq2), s * (v2.x * e2.y - v2.y * e2.x)));
    return -sqrt(d.x) * sign(d.y);
}
float star5(vec2 p, float r, float rf) {
    const vec2 k1 = vec2(0.809016994375, -0.587785252292);
    const vec2 k2 = vec2(-k1.x, k1.y);
    p.x = abs(p.x);
    p -= 2.0 * max(dot(k1, p), 0.0) * k1;
    p -= 2.0 * max(dot(k2, p), 0.0) * k2;
    p.x = abs(p.x);
    p.y -= r;
    vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0.0, 1.0);
    float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
    return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}
float glyphCover() {
    float d = texture(uFont, vLocal).r;
    float w = max(fwidth(d), 0.001) * 0.75 + vShape.x;
    return smoothstep(0.5 - w, 0.5 + w, d);
}
float boxCover() {
    float d = roundBox(vLocal, vShape.xy, vShape.z);
    if (vShape.w > 0.0) d = abs(d + vShape.w * 0.5) - vShape.w * 0.5;
    float cover = clamp(0.5 - d, 0.0, 1.0);
    if (vExtra.w > 0.5) cover *= clamp(dot(vLocal, vExtra.xy) - vExtra.z + 0.5, 0.0, 1.0);
    return cover;
}
void main() {
#if defined(FT_UI_SOLID)
    float cover = 1.0;
#elif defined(FT_UI_GLYPH)
    float cover = glyphCover();
#elif defined(FT_UI_BOX)
    float cover = boxCover();
#else
    float cover = 1.0;
    int kind = int(vKind + 0.5);
    if (kind == 1) {
        cover = glyphCover();
    } else if (kind == 2) {
        cover = boxCover();
    } else if (kind >= 3) {
        float d;
        if (kind == 3) d = segment(vLocal, vShape.xy) - vShape.z;
        else if (kind == 4) d = triangle(vLocal, vShape.xy, vShape.zw, vExtra.xy) - vExtra.z;
        else d = star5(vLocal, vShape.x, vShape.y) - vShape.z;
        cover = clamp(0.5 - d, 0.0, 1.0);
    }
#endif
    float a = vColour.a * cover;
    if (a <= 0.002) discard;
    fragColour = vec4(vColour.rgb * a, a);
}
)";

}  // namespace engine::shaders
