/*
 * Hands out textures, render targets and materials whose GL objects are made only when a pass
 * first asks for a name. One generation number stands for the live context: an object made under
 * another number forgets its names instead of deleting them, and makes new ones at the next
 * request. At 0 nothing is made. Temporary targets come from a pool matched by size and return to
 * it for reuse. Blits are passed on to a watcher and a backend installed from outside.
 */
#include "engine/render/material.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace engine {

namespace {

// Each new context needs a number not used before, or names from a dead one would pass for live
// and be bound or deleted in the new one.
unsigned gGeneration = 0;
BlitBackend* gBackend = nullptr;
BlitWatcher gWatcher;

struct PoolEntry {
    // Held by pointer, so the address getTemporary gave out stays good when the vector grows.
    std::unique_ptr<RenderTexture> target;
    bool inUse = false;
};
std::vector<PoolEntry>& pool() {
    static std::vector<PoolEntry> p;
    return p;
}

}  // namespace

unsigned gpuGeneration() {
    return gGeneration;
}
void setGpuGeneration(unsigned g) {
    gGeneration = g;
}
void setBlitBackend(BlitBackend* b) {
    gBackend = b;
}
void setBlitWatcher(BlitWatcher w) {
    gWatcher = std::move(w);
}

// --- Texture ---------------------------------------------------------------------------------

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba)
    : width_(width), height_(height), pixels_(std::move(rgba)) {
    // The signs are checked first, since a negative side would turn huge in the cast. The cast
    // also keeps the product out of int; 2 x 2 needs 16 bytes.
    if (width <= 0 || height <= 0 || pixels_.size() != static_cast<std::size_t>(width) * height * 4)
        throw std::invalid_argument("texture pixels must be width * height * 4 bytes (" +
                                    std::to_string(width) + " x " + std::to_string(height) +
                                    ", got " + std::to_string(pixels_.size()) + ")");
}

Texture::~Texture() {
    // The handle's destructor runs after this body and would delete the name, which by now may
    // belong to an object of the new context.
    if (generation_ != gGeneration) gpu_.forget();
}

std::shared_ptr<Texture> Texture::fromPixels(int width, int height,
                                             std::vector<std::uint8_t> rgba) {
    return std::make_shared<Texture>(width, height, std::move(rgba));
}

void Texture::setPixels(std::vector<std::uint8_t> rgba) {
    if (rgba.size() != pixels_.size())
        throw std::invalid_argument("setPixels: the size of a texture does not change");
    pixels_ = std::move(rgba);
    // The upload waits for the next glTexture, so this works without a context and several calls
    // in between cost one upload.
    dirty_ = true;
}

unsigned Texture::glTexture() {
    if (gGeneration == 0) return 0;
    if (generation_ != gGeneration) {
        gpu_.forget();  // that context is gone, and its names with it
        generation_ = gGeneration;
        dirty_ = true;
    }
    const gl::TextureDesc desc{width_, height_, gl::TexelFormat::Rgba8, true, true, pixels_.data()};
    if (!gpu_)
        gpu_ = gl::makeTexture(desc);
    else if (dirty_)
        gl::uploadPixels(gpu_, desc);
    dirty_ = false;
    return gpu_.id();
}

std::vector<std::shared_ptr<Texture>> makeCausticFrames(int n, int size) {
    if (n <= 0 || size <= 0)
        throw std::invalid_argument("makeCausticFrames: n and size must be > 0");
    constexpr float kTau = 6.2831853f;
    std::vector<std::shared_ptr<Texture>> frames;
    frames.reserve(n);
    std::vector<float> field(static_cast<std::size_t>(size) * size);
    for (int f = 0; f < n; ++f) {
        // Sum of waves with whole cycles across the tile (so it tiles) whose phases go round
        // once over the n frames (so it loops); caustics are where the sum is near zero.
        float t = kTau * f / n;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Column `size` would repeat column 0, as frame n would frame 0, so both stop one
                // short. With n = 4, t is 0, a quarter, a half and three quarters of a turn.
                float u = kTau * x / size, v = kTau * y / size;
                float s = std::sin(2 * u + std::sin(v + t)) +
                          std::sin(3 * v - std::sin(2 * u - t)) +
                          std::sin(u + 2 * v + 2 * t) * 0.7f + std::sin(3 * u - v - t) * 0.5f;
                field[static_cast<std::size_t>(y) * size + x] = s;
            }
        std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
        for (std::size_t i = 0; i < field.size(); ++i) {
            // Falls off quickly on both sides of zero: a sum of 0 gives 255, 0.25 gives exp(-0.75)
            // = 0.47 and so 120, 0.5 gives exp(-3) = 0.05 and so 12.
            float line = std::exp(-field[i] * field[i] * 12.0f);
            auto v = static_cast<std::uint8_t>(std::clamp(line, 0.0f, 1.0f) * 255.0f);
            px[i * 4 + 0] = v;
            px[i * 4 + 1] = v;
            px[i * 4 + 2] = v;
            px[i * 4 + 3] = 255;
        }
        frames.push_back(Texture::fromPixels(size, size, std::move(px)));
    }
    return frames;
}

Texture* namedTexture(const std::string& name) {
    static const std::string prefix = "caustic-";
    if (name.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const std::string digits = name.substr(prefix.size());
    // One spelling per frame: "caustic-7" gets through, "caustic-", "caustic-07" and "caustic-123"
    // do not. The limit of two digits also keeps stoi in range.
    if (digits.empty() || digits.size() > 2 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        (digits.size() > 1 && digits[0] == '0'))
        return nullptr;
    const int index = std::stoi(digits);
    if (index >= kCausticFrameCount) return nullptr;
    // The first valid name builds all the frames, under the lock so two threads cannot both do it.
    // The vector keeps ownership; callers must not delete what they get.
    static std::mutex lock;
    static std::vector<std::shared_ptr<Texture>> caustics;
    std::lock_guard<std::mutex> hold(lock);
    if (caustics.empty()) caustics = makeCausticFrames(kCausticFrameCount);
    return caustics[static_cast<std::size_t>(index)].get();
}

// --- RenderTexture ---------------------------------------------------------------------------

RenderTexture::RenderTexture(int width, int height, bool depth)
    : width_(std::max(width, 1)), height_(std::max(height, 1)), depth_(depth) {}

RenderTexture::~RenderTexture() {
    releaseGpu();
}

void RenderTexture::releaseGpu() {
    // After forgetting, the resets below find 0 and delete nothing. Either way the target ends
    // empty, and ensureGpu can make it again.
    if (generation_ != gGeneration || gGeneration == 0) {
        fbo_.forget();
        colour_.forget();
        depthBuffer_.forget();
    }
    fbo_.reset();
    colour_.reset();
    depthBuffer_.reset();
}

void RenderTexture::ensureGpu() {
    if (gGeneration == 0) return;
    if (generation_ != gGeneration) {
        fbo_.forget();
        colour_.forget();
        depthBuffer_.forget();
        generation_ = gGeneration;
    }
    // Made last, the framebuffer stands for the whole set. If making it throws, it stays empty and
    // the next call starts over, the assignments deleting the leftover objects.
    if (fbo_) return;
    // Made in the middle of a frame too (a post pass's temporary): makeFramebuffer binds back
    // the framebuffers it found, or the renderer's state cache would believe them bound.
    colour_ = gl::makeTexture({width_, height_, gl::TexelFormat::Rgba8, false, false, nullptr});
    if (depth_) depthBuffer_ = gl::makeDepthBuffer(width_, height_);
    const std::string what =
        "render target " + std::to_string(width_) + " x " + std::to_string(height_);
    fbo_ = gl::makeFramebuffer(what.c_str(), colour_.id(), 0, depthBuffer_.id());
}

unsigned RenderTexture::glFramebuffer() {
    ensureGpu();
    return fbo_.id();
}

unsigned RenderTexture::glColourTexture() {
    ensureGpu();
    return colour_.id();
}

RenderTexture* RenderTexture::getTemporary(int width, int height) {
    // Clamped as in the constructor: otherwise a request for 0 x 5 would never match the 1 x 5
    // target it made, and the pool would grow with each call.
    width = std::max(width, 1);
    height = std::max(height, 1);
    for (auto& e : pool())
        if (!e.inUse && e.target->width() == width && e.target->height() == height) {
            // It may still hold its last user's picture, so draw over or clear it before reading.
            e.inUse = true;
            return e.target.get();
        }
    pool().push_back({std::make_unique<RenderTexture>(width, height, false), true});
    return pool().back().target.get();
}

void RenderTexture::releaseTemporary(RenderTexture* rt) {
    // The target keeps its GL objects for the next taker. A pointer the pool does not hold, null
    // included, changes nothing.
    for (auto& e : pool())
        if (e.target.get() == rt) {
            e.inUse = false;
            return;
        }
}

std::size_t RenderTexture::pooledCount() {
    return pool().size();
}

std::size_t RenderTexture::pooledInUse() {
    return static_cast<std::size_t>(
        std::count_if(pool().begin(), pool().end(), [](const PoolEntry& e) { return e.inUse; }));
}

// Destroys targets in use too, so no pointer from getTemporary may be used afterwards. Their GL
// objects are deleted only if the generation they were made under is still set.
void RenderTexture::clearPool() {
    pool().clear();
}

// --- Material --------------------------------------------------------------------------------

const std::vector<std::string>& Material::shaderNames() {
    static const std::vector<std::string> names = {"standard",   "water",     "unlit", "emissive",
                                                   "underwater", "projector", "copy"};
    return names;
}

Material Material::fromShader(const std::string& shader) {
    const auto& names = shaderNames();
    if (std::find(names.begin(), names.end(), shader) == names.end()) {
        std::string known;
        for (auto& n : names)
            known += (known.empty() ? "" : ", ") + n;
        throw std::invalid_argument("unknown shader \"" + shader + "\"; shaders are: " + known);
    }
    return Material(shader);
}

Colour Material::getColor(const std::string& name) const {
    auto it = colours_.find(name);
    return it == colours_.end() ? Colour{} : it->second;
}

float Material::getFloat(const std::string& name) const {
    auto it = floats_.find(name);
    return it == floats_.end() ? 0.0f : it->second;
}

Vec4 Material::getVector(const std::string& name) const {
    auto it = vectors_.find(name);
    return it == vectors_.end() ? Vec4(0) : it->second;
}

Texture* Material::getTexture(const std::string& name) const {
    auto it = textures_.find(name);
    return it == textures_.end() ? nullptr : it->second;
}

// Tells a property set to zero from one not set, which getFloat answers alike.
bool Material::hasProperty(const std::string& name) const {
    return colours_.count(name) || floats_.count(name) || vectors_.count(name) ||
           textures_.count(name);
}

// --- Blits -----------------------------------------------------------------------------------

void blit(RenderTexture& source, RenderTexture* destination, Material& material, int pass) {
    // The watcher is told before anything is drawn, and even when there is no backend.
    if (gWatcher) gWatcher(source, destination, material, pass);
    if (gBackend) gBackend->blit(source, destination, material, pass);
}

void blit(RenderTexture& source, RenderTexture* destination) {
    // Shared by all plain copies, so a change a backend makes to it would last.
    static Material copy("copy");
    blit(source, destination, copy, 0);
}

}  // namespace engine
