// The best clear of a level, kept as the path its vehicle drove: where the body and its four
// wheels were every other fixed step from the level's start to its clear. The ghost of that
// run drives it again beside the player (ghost_run.h).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/store/sealed_file.h"

namespace game {

inline constexpr engine::SealedKind kGhostKind{"FTGHOST1", 1, "ghost"};
// At 92 bytes a sample, 25 samples a second: some half an hour of driving, far past any
// level's time limit.
constexpr std::size_t kMaxGhostBytes = 4u << 20;
constexpr int kGhostStepsPerSample = 2;
constexpr std::size_t kGhostSampleBytes = 12 + 16 * 5;  // position, rotation, four wheels

struct GhostPose {
    engine::Vec3 position{0, 0, 0};
    engine::Quat rotation{1, 0, 0, 0};
    engine::Quat wheels[4] = {
        {1, 0, 0, 0},
        {1, 0, 0, 0},
        {1, 0, 0, 0},
        {1, 0, 0, 0}};  // each wheel's rotation in the body's frame (steer and spin)
};

struct GhostRecord {
    int level = 0;
    int vehicle = 0;
    float seconds = 0;  // the time the clear took
    std::vector<GhostPose> samples;
};

// "ghost_<level>.ftghost"
std::string ghostFileName(int level);
std::string encodeGhost(const GhostRecord& g);
// The record, or why the file is refused.
std::optional<GhostRecord> decodeGhost(const std::string& file, std::string& why);
// The pose `steps` fixed steps into the run, between its samples; the last one past its end.
GhostPose ghostPoseAt(const GhostRecord& g, int steps);

// Where ghosts are kept: the data folder beside the store, or (a replay) memory.
class GhostShelf {
public:
    virtual ~GhostShelf() = default;
    // The file's bytes; nullopt with `why` when there is none or it cannot be read.
    virtual std::optional<std::string> read(const std::string& name, std::string& why) = 0;
    // An empty string, or what failed.
    virtual std::string write(const std::string& name, const std::string& bytes) = 0;
};

class FolderShelf final : public GhostShelf {
public:
    explicit FolderShelf(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> read(const std::string& name, std::string& why) override;
    std::string write(const std::string& name, const std::string& bytes) override;
    // Every ghost file of the folder by name (for a recording to carry), and their removal.
    std::map<std::string, std::string> all() const;
    void removeAll() const;

private:
    std::string folder_;
};

class MemoryShelf final : public GhostShelf {
public:
    explicit MemoryShelf(std::map<std::string, std::string> files) : files_(std::move(files)) {}
    std::optional<std::string> read(const std::string& name, std::string& why) override;
    std::string write(const std::string& name, const std::string& bytes) override;

private:
    std::map<std::string, std::string> files_;
};

}  // namespace game
