#include "engine/window/window.h"

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBIW_WINDOWS_UTF8
#include <stb/stb_image_write.h>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/window/glx_context.h"
#include "engine/window/rect_copy.h"

namespace engine {

namespace {

// SDL key codes to the input's key names; letters and digits are added by range.
const char* keyName(SDL_Keycode k) {
    static const std::map<SDL_Keycode, std::string> names = [] {
        std::map<SDL_Keycode, std::string> m = {{SDLK_SPACE, "space"},
                                                {SDLK_ESCAPE, "escape"},
                                                {SDLK_RETURN, "return"},
                                                {SDLK_KP_ENTER, "return"},
                                                {SDLK_TAB, "tab"},
                                                {SDLK_UP, "up"},
                                                {SDLK_DOWN, "down"},
                                                {SDLK_LEFT, "left"},
                                                {SDLK_RIGHT, "right"},
                                                {SDLK_F11, "f11"},
                                                {SDLK_F12, "f12"},
                                                {SDLK_AC_BACK, "escape"},
                                                {SDLK_LSHIFT, "left shift"},
                                                {SDLK_RSHIFT, "right shift"},
                                                {SDLK_BACKSPACE, "backspace"},
                                                {SDLK_LCTRL, "left ctrl"},
                                                {SDLK_RCTRL, "right ctrl"}};
        for (char c = 'a'; c <= 'z'; ++c)
            m[static_cast<SDL_Keycode>(c)] = std::string(1, c);
        for (char c = '0'; c <= '9'; ++c)
            m[static_cast<SDL_Keycode>(c)] = std::string(1, c);
        return m;
    }();
    auto it = names.find(k);
    return it == names.end() ? nullptr : it->second.c_str();
}

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO;

// Mesa's CPU rasterisers, by the name the current context gives.
bool softwareRenderer() {
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return name && (std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe"));
}

// Mesa's software rasteriser starts one thread per core; past eight more threads only add
// hand-over cost (measured: level1's frames are fastest at eight on a 15-core machine). Read
// when the GL driver loads, so it is set before the window; hardware drivers ignore it, and
// a value someone set is kept.
void limitSoftwareGlThreads() {
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    setenv("LP_NUM_THREADS", std::to_string(std::min(cores, 8u)).c_str(), 0);
}

// Loading the GL driver (Mesa's with LLVM: tens of megabytes to map and relocate) is the
// largest part of opening the first window. An EGL display of its own, made on a thread while
// SDL connects to the window system, loads it early; SDL's display then finds it loaded.
// Surfaceless, so it never talks to the X server: a connection closed while it is the only
// one makes the server reset, and SDL's connection would wait for that. Once per process,
// and only while the window is being made.
class DriverWarmer {
public:
    DriverWarmer() {
        static bool started = false;
        if (started) return;
        started = true;
        // Without libEGL there is nothing to warm (and calling into it would abort).
        if (!epoxy_has_egl()) return;
        thread_ = std::thread([this] {
            const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
            if (!client || !std::strstr(client, "EGL_MESA_platform_surfaceless")) return;
            EGLDisplay d = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA,
                                                    EGL_DEFAULT_DISPLAY, nullptr);
            if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) display_ = d;
        });
    }
    // After the window's context exists: the driver stays loaded through it.
    ~DriverWarmer() {
        if (thread_.joinable()) thread_.join();
        if (display_ != EGL_NO_DISPLAY) eglTerminate(display_);
    }

private:
    std::thread thread_;
    EGLDisplay display_ = EGL_NO_DISPLAY;
};

}  // namespace

// Where no session bus runs (CI, Xvfb, a bare console), libdbus would fork and look for
// dbus-launch along PATH to start one, each time SDL asks for the bus: measured at 10-15 ms of
// window start-up here, and under the sanitizers a fork of a process that size can stall for
// good. An address that fails at once makes SDL go without (input methods and screen-saver
// inhibition, which need a desktop session anyway). A bus that is there is used as before.
static void skipAbsentSessionBus() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    if (runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 &&
        S_ISSOCK(st.st_mode))
        return;  // libdbus finds the user bus there by itself
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void Window::setDriverEnvironment() {
    limitSoftwareGlThreads();
    skipAbsentSessionBus();
}

void Window::openDisplay() {
    // An X server can turn a new client away for a moment right after another one left
    // (Xvfb does, when windows open one after another as in the tests and the smoke run):
    // with a display named, try a few times before calling it unreachable.
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const int attempts = (x && *x) || (wayland && *wayland) ? 4 : 1;
    std::string error;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(40 * attempt));
        if (SDL_InitSubSystem(kSubsystems) != 0) {
            error = std::string("no display available (SDL: ") + SDL_GetError() + ")";
            continue;
        }
        // Without a screen SDL falls back to drivers that draw nowhere; a window there is a
        // mistake unless someone asked for that driver by name.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = std::getenv("SDL_VIDEODRIVER");
        if (driver &&
            (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
            !(asked && std::strcmp(asked, driver) == 0)) {
            SDL_QuitSubSystem(kSubsystems);
            error = "no display available (DISPLAY and WAYLAND_DISPLAY are unset or unreachable)";
            continue;
        }
        return;
    }
    throw std::runtime_error(error);
}

Window::Window(const WindowOptions& o)
    : fullscreen_(o.fullscreen),
      vsync_(o.vsync),
      screenshotFolder_(o.screenshotFolder),
      padMappings_(o.padMappings) {
    setDriverEnvironment();
    DriverWarmer warmer;
    openDisplay();
#ifdef __EMSCRIPTEN__
    // The browser's WebGL 2, an OpenGL ES 3.0 context; the renderer keeps to that subset.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    flags |= o.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (!openMappedFirst(o, flags)) openGlWindow(o, flags | SDL_WINDOW_OPENGL);
    setVsync(o.vsync);
    if (softwareRenderer()) {
        rectCopier_ = std::make_unique<RectCopier>(window_);
        if (!rectCopier_->usable()) rectCopier_.reset();
    }
}

// On X a window SDL makes without OpenGL maps at once, while the GL driver is still loading
// on the warmer's thread; its context follows on the window's own visual. Where no GLX config
// draws through that visual, the window goes again and SDL makes an OpenGL one.
bool Window::openMappedFirst(const WindowOptions& o, unsigned flags) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!o.mapFirst || !driver || std::strcmp(driver, "x11") != 0) return false;
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               o.width, o.height, flags);
    if (!window_) return false;
    glx_ = GlxContext::make(window_);
    if (glx_) return true;
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    return false;
}

void Window::openGlWindow(const WindowOptions& o, unsigned flags) {
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               o.width, o.height, flags);
    if (!window_) {
        std::string why = SDL_GetError();
        SDL_QuitSubSystem(kSubsystems);
        throw std::runtime_error("cannot open a window (SDL: " + why + ")");
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        std::string why = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(kSubsystems);
        throw std::runtime_error("cannot create an OpenGL 3.3 core context (SDL: " + why +
                                 "); on a machine without a GPU try LIBGL_ALWAYS_SOFTWARE=1");
    }
    SDL_GL_MakeCurrent(window_, context_);
}

Window::~Window() {
    if (accelerometer_) SDL_SensorClose(accelerometer_);
    closeInputDevices();
    glx_.reset();
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(kSubsystems);
}

void Window::setVsync(bool on) {
    vsync_ = on;
    // Adaptive first (late frames tear instead of halving the rate), then plain vsync.
    if (glx_) {
        if (!on || !glx_->setSwapInterval(-1)) glx_->setSwapInterval(on ? 1 : 0);
        return;
    }
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void Window::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
        fullscreen_ = on;
}

Vec2 Window::size() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void Window::readSensors(Engine& engine) {
    float a[3] = {0, 0, 0};
    bool got = false;
    if (accelerometer_)
        got = SDL_SensorGetData(accelerometer_, a, 3) == 0;
    else if (pad_ && padHasAccel_)
        got = SDL_GameControllerGetSensorData(pad_, SDL_SENSOR_ACCEL, a, 3) == 0;
    if (!got) return;
    // Devices report m/s^2 with gravity pushing up off the screen; the game reads g with a
    // device lying face up as (0, 0, -1).
    engine.input().setSensor(Vec3(-a[0], -a[1], -a[2]) / SDL_STANDARD_GRAVITY);
}

void Window::pump(Engine& engine) {
    if (clipboardFor_ != &engine) {
        engine.platform().setClipboard(
            [](const std::string& text) { SDL_SetClipboardText(text.c_str()); });
        clipboardFor_ = &engine;
    }
    // The first pump comes before the first frame; devices join from the second.
    if (pumps_ < 2 && ++pumps_ == 2) openInputDevices(engine.input());
    if (rumbleFor_ != &engine) {
        engine.input().setRumbleSink(
            "pad", [this](float low, float high, int ms) { rumble(low, high, ms); });
        rumbleFor_ = &engine;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(engine, e);
    engine.input().setScreenSize(size());
    readSensors(engine);
}

void Window::handle(Engine& engine, const SDL_Event& e) {
    Input& in = engine.input();
    switch (e.type) {
        case SDL_QUIT:
            engine.platform().quit();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKey(in, e);
            break;
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            handleMouse(in, e);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            handleFinger(in, e);
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(in, e);
            if (e.window.event == SDL_WINDOWEVENT_MINIMIZED) engine.setApplicationPaused(true);
            if (e.window.event == SDL_WINDOWEVENT_RESTORED) engine.setApplicationPaused(false);
            break;
        // A phone's home button, another app in front.
        case SDL_APP_WILLENTERBACKGROUND:
            engine.setApplicationPaused(true);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            engine.setApplicationPaused(false);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            handlePad(in, e);
            break;
        default:
            break;
    }
}

Vec2 Window::mousePixels(int x, int y) const {
    // Mouse positions are in window points; the UI works in drawable pixels.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    Vec2 s = size();
    return Vec2(x * s.x / std::max(ww, 1), y * s.y / std::max(wh, 1));
}

Vec2 Window::touchPixels(float nx, float ny) const {
    Vec2 s = size();
    return Vec2(nx * s.x, ny * s.y);
}

void Window::handleKey(Input& in, const SDL_Event& e) {
    const char* name = keyName(e.key.keysym.sym);
    bool down = e.type == SDL_KEYDOWN;
    if (!name || (down && e.key.repeat)) return;
    in.setKey(name, down);
    if (down && e.key.keysym.sym == SDLK_F11) setFullscreen(!fullscreen_);
    if (down && e.key.keysym.sym == SDLK_F12) screenshotRequested_ = true;
}

void Window::handleMouse(Input& in, const SDL_Event& e) {
    if (e.type == SDL_MOUSEMOTION) {
        if (e.motion.which == SDL_TOUCH_MOUSEID) return;
        in.addMouseMotion(
            Vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel)));
        if (in.pointerHeld())
            in.pushPointer({PointerEvent::Type::Move, mousePixels(e.motion.x, e.motion.y), 0});
        return;
    }
    if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return;
    in.pushPointer(
        {e.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::Type::Down : PointerEvent::Type::Up,
         mousePixels(e.button.x, e.button.y), 0});
}

void Window::handleFinger(Input& in, const SDL_Event& e) {
    auto& fingers = fingers_;
    if (e.type == SDL_FINGERDOWN) {
        // The lowest pointer id no finger holds.
        int id = 1;
        while (std::any_of(fingers.begin(), fingers.end(),
                           [&](const auto& f) { return f.second == id; }))
            ++id;
        fingers[e.tfinger.fingerId] = id;
        in.pushPointer({PointerEvent::Type::Down, touchPixels(e.tfinger.x, e.tfinger.y), id});
        return;
    }
    auto it = fingers.find(e.tfinger.fingerId);
    if (it == fingers.end()) return;
    if (e.type == SDL_FINGERMOTION) {
        in.pushPointer(
            {PointerEvent::Type::Move, touchPixels(e.tfinger.x, e.tfinger.y), it->second});
        return;
    }
    in.pushPointer({PointerEvent::Type::Up, touchPixels(e.tfinger.x, e.tfinger.y), it->second});
    fingers.erase(it);
}

void Window::handleWindowEvent(Input& in, const SDL_Event& e) {
    if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) in.setScreenSize(size());
    exposed_ |=
        e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
}

void Window::swap() {
    if (glx_)
        glx_->swap();
    else
        SDL_GL_SwapWindow(window_);
}

bool Window::canShowRect() const {
    return rectCopier_ != nullptr;
}

void Window::showRect(int x, int y, int w, int h) {
    if (!rectCopier_) {
        swap();
        return;
    }
    // Past the window's edge the X server refuses the copy, and Xlib ends the process for it.
    const Vec2 s = size();
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, static_cast<int>(s.x)),
              y1 = std::min(y + h, static_cast<int>(s.y));
    if (x1 > x0 && y1 > y0) rectCopier_->copy(x0, y0, x1 - x0, y1 - y0);
}

bool Window::takeExposed() {
    const bool was = exposed_;
    exposed_ = false;
    return was;
}

void Window::saveScreenshot(const std::filesystem::path& path) const {
    Vec2 s = size();
    const int w = static_cast<int>(s.x), h = static_cast<int>(s.y);
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    // GL rows start at the bottom; PNG rows at the top. Alpha is opaque on screen.
    std::vector<unsigned char> flipped(px.size());
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    for (int y = 0; y < h; ++y)
        std::copy_n(px.data() + (h - 1 - y) * row, row, flipped.data() + y * row);
    for (std::size_t i = 3; i < flipped.size(); i += 4)
        flipped[i] = 255;
    writePng(path, w, h, flipped.data());
}

void Window::takeRequestedScreenshot() {
    if (!screenshotRequested_) return;
    screenshotRequested_ = false;
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
    std::filesystem::path folder = screenshotFolder_.empty() ? "." : screenshotFolder_;
    std::filesystem::path file = folder / (std::string("screenshot-") + stamp + ".png");
    for (int n = 2; std::filesystem::exists(file); ++n)
        file = folder / (std::string("screenshot-") + stamp + "-" + std::to_string(n) + ".png");
    try {
        std::filesystem::create_directories(folder);
        saveScreenshot(file);
        lastScreenshot_ = file;
        Log::write("screenshot saved: " + file.string());
    } catch (const std::exception& ex) {
        Log::write(std::string("screenshot failed: ") + ex.what());
    }
}

void writePng(const std::filesystem::path& path, int width, int height, const unsigned char* rgba) {
    if (!stbi_write_png(path.string().c_str(), width, height, 4, rgba, width * 4))
        throw std::runtime_error("cannot write the screenshot " + path.string() +
                                 " (check that the folder exists and is writable)");
}

// --- FramePacer ------------------------------------------------------------------------------

void FramePacer::setTarget(double fps) {
    fps_ = std::max(fps, 1.0);
    period_ =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps_));
    started_ = false;
}

void FramePacer::begin() {
    if (started_) woke_ = Clock::now();
}

float FramePacer::wait(bool sleep) {
    Clock::time_point now = Clock::now();
    if (!started_) {
        started_ = true;
        last_ = woke_ = now;
        next_ = now + period_;
        return 1.0f / static_cast<float>(fps_);
    }
    lastWork_ = std::chrono::duration<double>(now - woke_).count();
    if (sleep && now < next_) {
        std::this_thread::sleep_until(next_);
        now = Clock::now();
    }
    // Behind by more than a frame: start counting afresh instead of racing to catch up.
    next_ = now - next_ > period_ ? now + period_ : next_ + period_;
    float dt = std::chrono::duration<float>(now - last_).count();
    last_ = woke_ = now;
    return std::min(dt, 0.1f);
}

}  // namespace engine
