/*
 * Keeps linked GL programs on disk so a later run can load them instead of compiling. The driver's
 * strings and the shader source form a key, whose checksum names the file. Loading checks the file
 * and offers its binary to the driver; 0 tells the caller to compile, after which saving replaces
 * any rejected file of that name and prunes the folder. A GL context must be current from
 * construction on.
 */
#include "engine/render/program_cache.h"

#include <epoxy/gl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/core/text_file.h"
#include "engine/store/sealed_file.h"

namespace engine::gl {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMark = "FTPROGB\n";
constexpr std::uint32_t kVersion = 1;
// A linked program of ours is tens of kilobytes; a file far larger is not one of them.
constexpr std::size_t kMaxFileBytes = std::size_t{8} << 20;

std::uint64_t checksum(std::string_view bytes) {
    StateHash h;
    h.bytes(bytes.data(), bytes.size());
    return h.value();
}

std::string glText(GLenum what) {
    const auto* s = reinterpret_cast<const char*>(glGetString(what));
    return s ? s : "";
}

// A refused binary leaves a GL error behind (an unknown format is GL_INVALID_ENUM); the
// frame's code must not find it.
void forgetErrors() {
    // Bounded, so a context that keeps reporting errors cannot hang the loop.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

}  // namespace

// The checksum goes last and covers everything before it, mark and version included. The decoder
// reads the fields in this same order, so a change of layout needs a new kVersion.
std::string encodeProgramFile(const ProgramFile& file) {
    ByteWriter w;
    w.u32(kVersion);
    w.u32(file.format);
    w.text(file.key);
    w.text(file.binary);
    std::string out = std::string(kMark) + w.bytes();
    ByteWriter sum;
    sum.u64(checksum(out));
    return out + sum.bytes();
}

std::optional<ProgramFile> decodeProgramFile(std::string_view bytes, std::string& why) {
    if (bytes.substr(0, kMark.size()) != kMark) {
        why = "is not a program file";
        return std::nullopt;
    }
    ByteReader r(bytes.substr(kMark.size()));
    if (r.u32() != kVersion || !r.ok()) {
        why = "is of another version";
        return std::nullopt;
    }
    ProgramFile file;
    file.format = r.u32();
    file.key = r.text();
    file.binary = r.text();
    const std::uint64_t sum = r.u64();
    // The order of these tests matters: once the reader is ok and at the end, the sum is known to
    // be the last eight bytes, so the subtraction cannot wrap on short input.
    if (!r.ok() || !r.atEnd() || checksum(bytes.substr(0, bytes.size() - sizeof sum)) != sum) {
        why = "is damaged";
        return std::nullopt;
    }
    return file;
}

ProgramCache::ProgramCache(fs::path folder) : folder_(std::move(folder)) {
    if (folder_.empty()) return;
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    forgetErrors();
    enabled_ = formats > 0;
    // A program binary is only good for the driver that made it, so a driver update changes the
    // key and leads to a different file name.
    driver_ = glText(GL_VENDOR) + "\n" + glText(GL_RENDERER) + "\n" + glText(GL_VERSION);
}

std::string ProgramCache::keyFor(const std::string& source) const {
    return driver_ + "\n" + source;
}

fs::path ProgramCache::fileFor(const std::string& source) const {
    return folder_ / (hashText(checksum(keyFor(source))) + ".bin");
}

unsigned ProgramCache::load(const std::string& source) {
    if (!enabled_) return 0;
    const fs::path path = fileFor(source);
    std::error_code ec;
    // A missing file is the ordinary first run and returns without a log line. The link itself is
    // examined, so a dangling one counts as present.
    if (!fs::exists(fs::symlink_status(path, ec))) return 0;  // not kept yet
    std::string bytes, why;
    std::optional<ProgramFile> file;
    if (readTextFile(path.string(), bytes, why, kMaxFileBytes)) {
        file = decodeProgramFile(bytes, why);
        // The file name is only a hash, so two sources could share it; the full key stored inside
        // tells them apart.
        if (file && file->key != keyFor(source)) {
            why = "holds another program";
            file.reset();
        }
    }
    unsigned id = 0;
    if (file) {
        id = glCreateProgram();
        glProgramBinary(id, file->format, file->binary.data(),
                        static_cast<GLsizei>(file->binary.size()));
        // The driver may refuse a binary even when the file is intact; the link status is what
        // tells.
        GLint linked = 0;
        glGetProgramiv(id, GL_LINK_STATUS, &linked);
        forgetErrors();
        if (!linked) {
            glDeleteProgram(id);
            id = 0;
            why = "was refused by the driver";
        }
    }
    if (!id) {
        Log::write("program cache: " + path.string() + " " + why + "; compiling again");
        return 0;
    }
    ++loaded_;
    return id;
}

void ProgramCache::save(unsigned program, const std::string& source) {
    if (!enabled_) return;
    GLint length = 0;
    glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0) return;
    ProgramFile file;
    file.binary.resize(static_cast<std::size_t>(length));
    GLsizei got = 0;
    GLenum format = 0;
    glGetProgramBinary(program, length, &got, &format, file.binary.data());
    forgetErrors();
    if (got <= 0) return;
    // The driver may write fewer bytes than it announced, so the buffer is cut to what it
    // returned.
    file.binary.resize(static_cast<std::size_t>(got));
    file.format = format;
    file.key = keyFor(source);

    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return;
    const fs::path path = fileFor(source);
    // Written under a name of this process's own and then renamed, so a reader finds the old file
    // or the complete new one, never half of it.
    fs::path temp = path;
    temp += ".tmp" + std::to_string(::getpid());
    const std::string bytes = encodeProgramFile(file);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Tested after close, since a full disk may only show when the buffer is flushed.
        if (!out) {
            fs::remove(temp, ec);
            return;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) fs::remove(temp, ec);
    prune();
}

void ProgramCache::prune() const {
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        // Temporary files end in ".tmp" and a process id, so they are neither counted nor removed
        // here.
        if (it->path().extension() != ".bin" || !it->is_regular_file(ec)) continue;
        files.emplace_back(it->last_write_time(ec), it->path());
    }
    if (files.size() <= kMaxFiles) return;
    // Oldest write time first. With two files over kMaxFiles the loop removes indices 0 and 1 and
    // stops.
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i + kMaxFiles < files.size(); ++i)
        fs::remove(files[i].second, ec);
}

}  // namespace engine::gl
