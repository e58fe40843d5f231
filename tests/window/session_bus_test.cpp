/*
 * Checks which session bus address Window::setDriverEnvironment leaves in the process environment.
 * The test builds a temporary tree with an empty folder, a real Unix socket named bus and a plain
 * file named bus, then runs a table of starting environments against it. Both variables are saved
 * first and put back at the end, since the whole process shares them.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/window/window.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// An unset variable gives nullopt and an empty one an empty string; the cases below rely on
// telling them apart.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& v) {
    if (v)
        setenv(name, v->c_str(), 1);
    else
        unsetenv(name);
}

// Where no session bus runs, libdbus would fork to look for dbus-launch each time SDL asks;
// the window's environment tells it there is none. A bus that is there is left to be used.
TEST(SessionBus, AnAbsentBusIsSkippedAndAPresentOneKept) {
    const auto oldAddress = env("DBUS_SESSION_BUS_ADDRESS");
    const auto oldRuntime = env("XDG_RUNTIME_DIR");
    const fs::path dir = fs::temp_directory_path() / ("ft-bus-" + std::to_string(::getpid()));
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "withbus");
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string busPath = (dir / "withbus" / "bus").string();
    // Copying one byte less than the array holds leaves the last zero of addr{} as the terminator.
    std::strncpy(addr.sun_path, busPath.c_str(), sizeof addr.sun_path - 1);
    // Binding is what creates the socket file on disk; nothing listens on it in this test.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    struct Case {
        const char* what;
        // want is the address expected afterwards; nullopt means the variable is still unset.
        std::optional<std::string> address, runtime, want;
    } cases[] = {
        {"nothing at all", std::nullopt, std::nullopt, "disabled:"},
        {"empty address", "", (dir / "empty").string(), "disabled:"},
        {"runtime folder without a bus", std::nullopt, (dir / "empty").string(), "disabled:"},
        {"a file named bus is no bus", std::nullopt, dir.string(), "disabled:"},
        {"the user bus", std::nullopt, (dir / "withbus").string(), std::nullopt},
        {"an address given", "unix:path=/run/user/1/bus", std::nullopt,
         "unix:path=/run/user/1/bus"},
    };
    // Makes dir itself the runtime folder for the case where bus exists but is an ordinary file.
    std::ofstream(dir / "bus") << "not a socket";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore("DBUS_SESSION_BUS_ADDRESS", c.address);
        restore("XDG_RUNTIME_DIR", c.runtime);
        Window::setDriverEnvironment();
        EXPECT_EQ(env("DBUS_SESSION_BUS_ADDRESS"), c.want);
    }
    ::close(sock);
    restore("DBUS_SESSION_BUS_ADDRESS", oldAddress);
    restore("XDG_RUNTIME_DIR", oldRuntime);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace engine
