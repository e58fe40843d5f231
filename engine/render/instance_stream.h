// The per-instance inputs of instanced drawing: each pass groups what it draws into runs of
// one mesh and material mode and fills a buffer with their instances. One buffer per pass of
// a frame, so refilling one never waits on a draw that still reads another; they only grow.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/render/renderer_detail.h"

namespace engine::render_detail {

// What one instance sends to the vertex stage, laid out as the shaders' instance inputs.
struct Instance {
    float model[16];
    float normal[9];
    float colour[4];
    float receive;
};

// Consecutive instances of one mesh drawn in one call.
struct Run {
    const GpuMesh* mesh = nullptr;
    int mode = 0;
    int first = 0, count = 0;
    float sortKey = 0;
    bool crossFading = false;  // its instances change copy (DrawItem::crossFade)
};

class InstanceStream {
public:
    InstanceStream();

    // A frame starts: its first pass fills the first buffer again.
    void beginFrame() { slot_ = 0; }
    // Groups `items` (by the mesh each uses, then mode, then whether it changes copy) into
    // runs, nearest first, fills the next instance buffer and leaves it bound. With `group`
    // false every item is a run of its own, in the given order.
    void build(std::vector<DrawItem*>& items, bool group, bool withNormals);
    const std::vector<Run>& runs() const { return runs_; }
    // Turns on the bound vertex array's instance inputs and points them at the first buffer.
    void setUp() const;
    // Points the bound vertex array's instance inputs (3..11) at the buffer filled last,
    // from instance `first` on.
    void point(std::size_t first) const;

private:
    std::vector<Instance> instances_;
    std::vector<Run> runs_;
    std::vector<gl::Buffer> buffers_;
    std::vector<std::size_t> capacity_;
    std::size_t slot_ = 0;
    unsigned current_ = 0;  // the buffer build filled last
};

}  // namespace engine::render_detail
