// The GL pipeline state the renderer's passes switch: depth, blending, culling, colour writes,
// polygon offset, scissor, viewport, the bound framebuffers, the program and the clear colour.
// A pass asks for the whole state it draws with; only what differs from what was last set
// reaches GL, so a pass neither restores what it changed nor inherits what the one before left.
//
// The cache believes nothing else touches these states. Code that does (another library, a
// test, the window reading back a picture) must be followed by invalidate(): until then a
// request equal to the stale belief is skipped and GL keeps the foreign state.
#pragma once

#include <optional>

#include "engine/core/math.h"

namespace engine {

namespace gl {
class Program;
}

class GlState {
public:
    // Depth tests pass at less or equal: a second pass over the same surfaces (the depth
    // prepass, projectors) passes where the first wrote.
    enum class Depth { Off, Test, TestWrite };
    enum class Blend {
        Off,
        Alpha,          // straight alpha over what is there; coverage adds up in alpha
        Premultiplied,  // colour already multiplied by its alpha
        Additive,
    };
    struct Pass {
        Depth depth = Depth::TestWrite;
        Blend blend = Blend::Off;
        bool cullBack = false;  // meshes wind clockwise seen from their front
        bool colourWrites = true;
        float offsetFactor = 0, offsetUnits = 0;  // polygon offset of fills; 0, 0: none
    };
    // GL pixels: origin bottom left.
    struct Box {
        int x = 0, y = 0, w = 0, h = 0;
        bool operator==(const Box&) const = default;
    };

    void apply(const Pass& pass);
    // Both the read and the draw framebuffer.
    void bindFramebuffer(unsigned id);
    void bindFramebuffers(unsigned read, unsigned draw);
    void setViewport(const Box& box);
    // Nullopt turns the scissor test off.
    void setScissor(const std::optional<Box>& box);
    void useProgram(const gl::Program& program);
    // Clears colour and depth (or depth alone) of what the scissor leaves, whatever the pass
    // before masked: depth writes and colour writes are turned on for it.
    void clear(const Vec4& colour);
    void clearDepth();

    // The current viewport and scissor (nullopt: off); asked of GL when not known.
    Box viewport();
    std::optional<Box> scissor();

    // Forgets everything: the next request of each state goes to GL.
    void invalidate();
    // GL calls issued since constructed; requests that changed nothing are not counted.
    long calls() const { return calls_; }

private:
    void toggle(std::optional<bool>& known, unsigned capability, bool on);
    void setDepthWrite(bool on);
    void setColourWrites(bool on);

    std::optional<bool> depthTest_, depthWrite_, blend_, cull_, offset_, scissorTest_;
    std::optional<bool> colourWrites_;
    std::optional<Blend> blendFunc_;  // the function last set, kept while blending is off
    bool depthFuncSet_ = false, windingSet_ = false;
    std::optional<Vec2> offsetAmount_;
    std::optional<Box> viewport_, scissorBox_;
    std::optional<unsigned> readFramebuffer_, drawFramebuffer_, program_;
    std::optional<Vec4> clearColour_;
    long calls_ = 0;
};

// How the renderer's passes draw.
namespace pass {
using Depth = GlState::Depth;
using Blend = GlState::Blend;
inline constexpr GlState::Pass kOpaque{.cullBack = true};
inline constexpr GlState::Pass kDepthPrepass{.cullBack = true, .colourWrites = false};
// Offset away from the light, so lit surfaces do not shadow themselves.
inline constexpr GlState::Pass kShadowDepth{.offsetFactor = 1.5f, .offsetUnits = 3.0f};
inline constexpr GlState::Pass kSky{.depth = Depth::Test};
inline constexpr GlState::Pass kTransparent{.depth = Depth::Test, .blend = Blend::Alpha};
inline constexpr GlState::Pass kParticles{.depth = Depth::Test, .blend = Blend::Premultiplied};
inline constexpr GlState::Pass kAdditiveParticles{.depth = Depth::Test, .blend = Blend::Additive};
// Light added onto the surfaces it falls on, pulled towards the eye so it wins their depth.
inline constexpr GlState::Pass kProjectors{
    .depth = Depth::Test, .blend = Blend::Additive, .offsetFactor = -1.0f, .offsetUnits = -2.0f};
// Whole images: blits and the scaled scene stretched over the window.
inline constexpr GlState::Pass kImage{.depth = Depth::Off};
// Premultiplied pictures laid over the screen: overlay cameras' targets and the UI.
inline constexpr GlState::Pass kOverImage{.depth = Depth::Off, .blend = Blend::Premultiplied};
}  // namespace pass

}  // namespace engine
