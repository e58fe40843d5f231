#include "engine/render/instance_stream.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace engine::render_detail {

namespace {

// The cross-fade as the surface's vertex stage reads it from the flags (shaders.h).
float crossFadeCode(float crossFade) {
    if (crossFade == 0) return 0;
    return std::round(std::abs(crossFade) * 256) + (crossFade < 0 ? 256.0f : 0.0f);
}

}  // namespace

InstanceStream::InstanceStream() {
    // The first buffer exists from the start: every mesh's instance inputs point into it
    // until a pass points them elsewhere.
    capacity_.push_back(64 * sizeof(Instance));
    buffers_.push_back(gl::makeArrayBuffer(capacity_[0], nullptr, gl::BufferUse::Dynamic));
    current_ = buffers_[0].id();
}

void InstanceStream::build(std::vector<DrawItem*>& items, bool group, bool withNormals) {
    if (group)
        std::sort(items.begin(), items.end(), [](const DrawItem* a, const DrawItem* b) {
            if (a->use != b->use) return std::less<const GpuMesh*>{}(a->use, b->use);
            if (a->mode != b->mode) return a->mode < b->mode;
            if ((a->crossFade != 0) != (b->crossFade != 0)) return a->crossFade == 0;
            return a->sortKey < b->sortKey;
        });
    instances_.clear();
    runs_.clear();
    for (const DrawItem* d : items) {
        // Those changing copy go in runs of their own: only their pixels pay for the
        // cross-fade's path.
        const bool crossFading = d->crossFade != 0;
        if (!group || runs_.empty() || runs_.back().mesh != d->use ||
            runs_.back().mode != d->mode || runs_.back().crossFading != crossFading)
            runs_.push_back(
                {d->use, d->mode, static_cast<int>(instances_.size()), 0, d->sortKey, crossFading});
        ++runs_.back().count;
        Instance& in = instances_.emplace_back();
        std::memcpy(in.model, &d->model[0][0], sizeof in.model);
        if (withNormals)
            std::memcpy(in.normal, &d->normal[0][0], sizeof in.normal);
        else
            std::memset(in.normal, 0, sizeof in.normal);
        std::memcpy(in.colour, &d->colour[0], sizeof in.colour);
        in.receive = (d->receiveShadows ? 1.0f : 0.0f) + (d->nearWater ? 2.0f : 0.0f) +
                     (d->fadeNear ? 4.0f : 0.0f) + 8.0f * crossFadeCode(d->crossFade);
    }
    // Near to far, by each group's nearest member, so the depth test rejects hidden pixels.
    if (group)
        std::sort(runs_.begin(), runs_.end(),
                  [](const Run& a, const Run& b) { return a.sortKey < b.sortKey; });

    if (slot_ == buffers_.size()) {
        capacity_.push_back(0);
        buffers_.push_back(gl::makeArrayBuffer(0, nullptr, gl::BufferUse::Dynamic));
    }
    current_ = buffers_[slot_].id();
    std::size_t& capacity = capacity_[slot_];
    ++slot_;
    glBindBuffer(GL_ARRAY_BUFFER, current_);
    gl::streamArrayBuffer(capacity, instances_.data(), instances_.size() * sizeof(Instance));
}

void InstanceStream::setUp() const {
    for (int i = 3; i <= 11; ++i)
        gl::instanceAttribute(i);
    point(0);
}

void InstanceStream::point(std::size_t first) const {
    glBindBuffer(GL_ARRAY_BUFFER, current_);
    const std::size_t stride = sizeof(Instance);
    const std::size_t base = first * sizeof(Instance);
    auto at = [&](int index, int components, std::size_t offset) {
        gl::pointFloatAttribute(index, components, stride, base + offset);
    };
    for (int c = 0; c < 4; ++c)
        at(3 + c, 4, offsetof(Instance, model) + c * 4 * sizeof(float));
    for (int c = 0; c < 3; ++c)
        at(7 + c, 3, offsetof(Instance, normal) + c * 3 * sizeof(float));
    at(10, 4, offsetof(Instance, colour));
    at(11, 1, offsetof(Instance, receive));
}

}  // namespace engine::render_detail
