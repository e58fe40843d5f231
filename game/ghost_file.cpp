/*
 * Turns a recorded drive into a sealed file and back, works out where the ghost stands at a given
 * step, and keeps the files in a folder or in memory. A ghost is read by taking its bytes from a
 * shelf, decoding them and then asking ghostPoseAt step by step; a new run goes through
 * encodeGhost to the shelf's write. encodeGhost and decodeGhost must agree on the order of the
 * fields, since nothing in the payload names them.
 */
#include "game/ghost_file.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "engine/store/atomic_file.h"

namespace game {

namespace fs = std::filesystem;

namespace {

bool finite(const engine::Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool unitQuat(const engine::Quat& q) {
    // n is the squared length, so no root is needed; a NaN or an overflow to infinity fails the
    // isfinite test.
    const float n = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
    return std::isfinite(n) && std::abs(n - 1.0f) < 1e-3f;
}

}  // namespace

std::string ghostFileName(int level) {
    return "ghost_" + std::to_string(level) + ".ftghost";
}

std::string encodeGhost(const GhostRecord& g) {
    engine::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(g.level));
    w.u32(static_cast<std::uint32_t>(g.vehicle));
    w.f32(g.seconds);
    // The count lets decodeGhost check the size: two samples make a payload of 16 + 2 * 92 = 200
    // bytes.
    w.u32(static_cast<std::uint32_t>(g.samples.size()));
    for (auto& s : g.samples) {
        w.vec(s.position);
        w.quat(s.rotation);
        for (auto& q : s.wheels)
            w.quat(q);
    }
    return engine::seal(kGhostKind, w.bytes());
}

std::optional<GhostRecord> decodeGhost(const std::string& file, std::string& why) {
    auto u = engine::unseal(kGhostKind, file);
    if (!u.error.empty()) {
        why = u.error;
        return std::nullopt;
    }
    engine::ByteReader r(u.payload);
    GhostRecord g;
    g.level = static_cast<int>(r.u32());
    g.vehicle = static_cast<int>(r.u32());
    g.seconds = r.f32();
    const std::uint32_t n = r.u32();
    // The count must match the bytes left exactly before the samples are sized by it, so a damaged
    // count cannot ask for a huge allocation. A level or vehicle above 2147483647 turns negative
    // in the cast and is refused.
    bool ok = r.ok() && n > 0 && r.left() == n * kGhostSampleBytes && std::isfinite(g.seconds) &&
              g.seconds > 0 && g.level >= 0 && g.vehicle >= 0;
    if (ok) g.samples.resize(n);
    for (auto& s : g.samples) {
        s.position = r.vec();
        s.rotation = r.quat();
        for (auto& q : s.wheels)
            q = r.quat();
        ok = ok && finite(s.position) && unitQuat(s.rotation) &&
             std::all_of(std::begin(s.wheels), std::end(s.wheels), unitQuat);
    }
    if (!ok || !r.ok() || !r.atEnd()) {
        why = "it is damaged: what it holds does not read as a ghost";
        return std::nullopt;
    }
    return g;
}

// Needs at least one sample, which decodeGhost ensures. Sample i belongs to step 2 * i, so step 5
// lies halfway (t = 0.5) from sample 2 to sample 3.
GhostPose ghostPoseAt(const GhostRecord& g, int steps) {
    const int last = static_cast<int>(g.samples.size()) - 1;
    const int i = std::clamp(steps / kGhostStepsPerSample, 0, last);
    if (i >= last) return g.samples[static_cast<std::size_t>(last)];
    const float t = static_cast<float>(steps % kGhostStepsPerSample) / kGhostStepsPerSample;
    const GhostPose& a = g.samples[static_cast<std::size_t>(i)];
    const GhostPose& b = g.samples[static_cast<std::size_t>(i + 1)];
    GhostPose p;
    p.position = glm::mix(a.position, b.position, t);
    p.rotation = glm::slerp(a.rotation, b.rotation, t);
    for (int w = 0; w < 4; ++w)
        p.wheels[w] = glm::slerp(a.wheels[w], b.wheels[w], t);
    return p;
}

// ---- shelves --------------------------------------------------------------------------------

std::optional<std::string> FolderShelf::read(const std::string& name, std::string& why) {
    std::string bytes;
    why = engine::readWholeFile(folder_ + "/" + name, kMaxGhostBytes, kGhostKind.what, bytes);
    if (!why.empty()) return std::nullopt;
    return bytes;
}

std::string FolderShelf::write(const std::string& name, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    return engine::replaceFileAtomically(folder_ + "/" + name, bytes);
}

namespace {
bool isGhostFile(const fs::directory_entry& e) {
    const std::string n = e.path().filename().string();
    return e.is_regular_file() && n.starts_with("ghost_") && n.ends_with(".ftghost");
}
}  // namespace

std::map<std::string, std::string> FolderShelf::all() const {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder_, ec)) {
        // On an error file_size gives the largest value of its type, so a file whose size cannot
        // be had is skipped like an oversized one.
        if (!isGhostFile(e) || e.file_size(ec) > kMaxGhostBytes) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[e.path().filename().string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
}

void FolderShelf::removeAll() const {
    std::error_code ec;
    // The name test spares whatever else the folder holds, such as the store's own file.
    for (auto& e : fs::directory_iterator(folder_, ec))
        if (isGhostFile(e)) fs::remove(e.path(), ec);
}

std::optional<std::string> MemoryShelf::read(const std::string& name, std::string& why) {
    auto it = files_.find(name);
    if (it == files_.end()) {
        // GhostRun::readBest compares this exact text to tell a ghost not yet kept from a refused
        // one.
        why = "there is no such file";
        return std::nullopt;
    }
    return it->second;
}

std::string MemoryShelf::write(const std::string& name, const std::string& bytes) {
    files_[name] = bytes;
    return {};
}

}  // namespace game
