#include "engine/core/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

namespace {

std::string shapeProblem(const std::string& path, const struct stat& st, std::size_t limit) {
    if (!S_ISREG(st.st_mode)) return path + " is not a regular file";
    if (static_cast<unsigned long long>(st.st_size) > limit)
        return path + " is larger than " + std::to_string(limit) + " bytes";
    return {};
}

}  // namespace

bool readTextFile(const std::string& path, std::string& text, std::string& why, std::size_t limit) {
    text.clear();
    // Looked at before it is opened: opening some devices does something by itself.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (why = shapeProblem(path, st, limit); !why.empty()) return false;
    // Non-blocking, so a FIFO swapped in since the look cannot hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    if (::fstat(fd, &st) != 0 || !(why = shapeProblem(path, st, limit)).empty()) {
        if (why.empty()) why = "cannot open " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read " + path + ": " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        // A file that grows while it is read stops at the limit all the same.
        if (text.size() > limit) {
            why = path + " is larger than " + std::to_string(limit) + " bytes";
            ::close(fd);
            text.clear();
            return false;
        }
    }
    ::close(fd);
    why.clear();
    return true;
}

}  // namespace engine
