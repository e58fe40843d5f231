// Linked programs kept between runs as the driver's own binaries (GL_ARB_get_program_binary).
// Under Mesa's software driver a program read back skips the GLSL compiler, whose first use
// alone is a few milliseconds of start-up, and every compile after it.
//
// One file a program in the cache folder, named by a hash of its key: the driver's vendor,
// renderer and version strings and the program's whole source (both stages as compiled,
// defines included). Nothing in a file is trusted: it is used only when it is a regular file
// of sane size whose mark, version, lengths, checksum and key all match, and the driver
// accepts the binary and says it linked. Anything else means one compile, after which a
// good file is written in its place (beside its name, then renamed over it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine::gl {

// What a cache file holds.
struct ProgramFile {
    std::uint32_t format = 0;  // the driver's binary format
    std::string key;
    std::string binary;
};

// The file's bytes: a mark, a version, the format, the key and the binary with their
// lengths, then a checksum of all that came before.
std::string encodeProgramFile(const ProgramFile& file);
// The file read back, or nullopt with why (damaged, another version, ...).
std::optional<ProgramFile> decodeProgramFile(std::string_view bytes, std::string& why);

class ProgramCache {
public:
    // Call with the GL context current. Off, reading and writing nothing, with an empty
    // folder or where the context offers no binary format (WebGL has none).
    explicit ProgramCache(std::filesystem::path folder);

    bool enabled() const { return enabled_; }
    // A linked program made from the binary kept for `source`, or 0 (none kept, or refused).
    unsigned load(const std::string& source);
    // Keeps the binary of the linked `program` made from `source`; a failure to write only
    // means the next run compiles again.
    void save(unsigned program, const std::string& source);
    // The file `source` is kept in.
    std::filesystem::path fileFor(const std::string& source) const;
    // Programs made from a kept binary since the cache was made.
    int loaded() const { return loaded_; }

    // The game has about fifty programs: past this many files, those written longest ago
    // (left by older shaders or drivers) are removed.
    static constexpr std::size_t kMaxFiles = 128;

private:
    std::string keyFor(const std::string& source) const;
    void prune() const;

    std::filesystem::path folder_;
    std::string driver_;  // vendor, renderer and version
    bool enabled_ = false;
    int loaded_ = 0;
};

}  // namespace engine::gl
