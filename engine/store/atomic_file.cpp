/*
 * Swaps in new contents by writing them to a temporary file beside the target, syncing it,
 * renaming it over the target and syncing the folder. The order matters: the data must be on disk
 * before the name points at it. Each failure comes back as text, and an empty string means that
 * every step succeeded.
 */
#include "engine/store/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine {

namespace fs = std::filesystem;

std::string errnoText(int err) {
    return std::strerror(err);
}

namespace {

// Writes all of `data` to `fd`, riding out short writes and interrupts.
bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string replaceFileAtomically(const std::string& file, const std::string& data) {
    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "could not create " + temp + ": " + errnoText(errno);
    auto fail = [&](const std::string& what) {
        // Built before close and unlink, since either may overwrite errno.
        std::string msg = what + " " + temp + ": " + errnoText(errno);
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return msg;
    };
    if (!writeAll(fd, data)) return fail("could not write");
    if (::fsync(fd) != 0) return fail("could not fsync");
    if (::close(fd) != 0) {
        // The descriptor may be released even when close fails, so -1 keeps fail from closing it a
        // second time.
        fd = -1;
        return fail("could not close");
    }
    fd = -1;
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        std::string msg = "could not rename " + temp + " to " + file + ": " + errnoText(errno);
        ::unlink(temp.c_str());
        return msg;
    }
    std::string folder = fs::path(file).parent_path().string();
    // A bare name such as "save.json" has no parent path; its folder is the current one.
    if (folder.empty()) folder = ".";
    // The new file is already in place here, so an error below means only that the rename may not
    // survive a crash.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return "could not open folder " + folder + " to fsync it: " + errnoText(errno);
    int rc = ::fsync(dir);
    int err = errno;
    ::close(dir);
    if (rc != 0) return "could not fsync folder " + folder + ": " + errnoText(err);
    return {};
}

}  // namespace engine
