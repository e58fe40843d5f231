#include "engine/platform/data_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace engine {

namespace {

class FileLock final : public DataFolderLock {
public:
    explicit FileLock(int fd) : fd_(fd) {}
    ~FileLock() override { ::close(fd_); }  // closing lets go of the lock

private:
    int fd_;
};

// The holder's pid as it wrote it, or "".
std::string holderOf(int fd) {
    char buf[32] = {};
    ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    std::string text = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.find_first_not_of("0123456789") == std::string::npos ? text : std::string();
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::take(const std::string& folder, std::string& why) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string file = (std::filesystem::path(folder) / kFileName).string();
    // Close-on-exec: a program the game starts (the link opener) must not keep the folder.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        why = "cannot lock the data folder " + folder + " (" + file + ": " + std::strerror(errno) +
              ")";
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        const std::string pid = holderOf(fd);
        ::close(fd);
        if (err == EWOULDBLOCK) {
            why = "another game" + (pid.empty() ? std::string() : " (process " + pid + ")") +
                  " is playing on the data folder " + folder +
                  "; only one at a time can keep its progress there. Close it first, or give "
                  "this one a folder of its own with --data-dir";
        } else {
            why = "cannot lock the data folder " + folder + " (" + file + ": " +
                  std::strerror(err) + ")";
        }
        return nullptr;
    }
    // Who holds it, for the message the next one shows.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
        (void)written;  // the lock holds without it; only the message is the poorer
    }
    return std::make_unique<FileLock>(fd);
}

}  // namespace engine
