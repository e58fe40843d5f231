// The desktop window: SDL2 with an OpenGL 3.3 core context, events into the engine's input,
// gamepads and sensors, the clipboard, frame pacing and screenshots.
//
// Gamepads (pads.cpp): SDL's controller database, plus the mappings in the data folder's
// gamecontrollerdb.txt and SDL_GAMECONTROLLERCONFIG for pads it does not know; plugged in
// and out while the game runs. Their buttons and axes reach the input by SDL's names ("a",
// "dpup", "leftx", "righttrigger"), which the input's actions are bound to; sticks have a
// dead zone of 0.2. The input's rumble requests reach the pad.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/core/math.h"

struct SDL_Window;
struct _SDL_GameController;
struct _SDL_Sensor;
union SDL_Event;

namespace engine {

class Engine;
class GlxContext;
class Input;
class RectCopier;

struct WindowOptions {
    std::string title = "Farm Tractor";
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool resizable = true;
    bool visible = true;                     // hidden windows still render (tests)
    std::filesystem::path screenshotFolder;  // F12 saves here; empty: the working directory
    std::filesystem::path padMappings;       // SDL game controller mappings, if the file exists
    // On X: map the window before the GL driver is loaded and make its context afterwards
    // (false: SDL's OpenGL window, which maps only once GL is up; also where the first way
    // finds no GL config for the window).
    bool mapFirst = true;
};

class Window {
public:
    // Throws std::runtime_error when there is no display or no GL 3.3 context.
    explicit Window(const WindowOptions& options = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Sets what the GL driver reads from the environment when it loads. The environment is
    // not safe to change while other threads read it: call this before starting any (the
    // constructor calls it too, which is harmless once set).
    static void setDriverEnvironment();

    // Reads every pending event into engine.input(), the screen size and the platform
    // (quit, clipboard). Call once a frame, before engine.frame().
    void pump(Engine& engine);
    // Shows the frame drawn since the last swap.
    void swap();
    // True when the window can show a rectangle of its back buffer by copying it there, the
    // back buffer keeping its pixels: under a software GL driver on X. On a GPU the swap is
    // cheap and keeps to the display's refresh, which a copy does not.
    bool canShowRect() const;
    // Shows [x, x + w) x [y, y + h) of the back buffer (GL window pixels from the bottom left)
    // by copying it to the window; the back buffer is left as it is. Falls back to swap()
    // where canShowRect() is false.
    void showRect(int x, int y, int w, int h);
    // True once after the window system lost part of the shown picture (the window was
    // covered or resized): the next frame must be drawn and shown in full.
    bool takeExposed();

    // Drawable size in pixels.
    Vec2 size() const;
    bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    void setVsync(bool on);
    bool vsync() const { return vsync_; }

    // Reads back the default framebuffer (call after drawing, before swap) and writes a PNG.
    // Throws std::runtime_error when the file cannot be written.
    void saveScreenshot(const std::filesystem::path& path) const;
    // The path F12 last wrote, empty if none.
    const std::filesystem::path& lastScreenshot() const { return lastScreenshot_; }
    // True when F12 asked for a screenshot of the frame being drawn; the loop calls
    // takeRequestedScreenshot() after drawing it.
    bool screenshotRequested() const { return screenshotRequested_; }
    void takeRequestedScreenshot();

    SDL_Window* handle() const { return window_; }

private:
    // Starts SDL video on a real display; throws "no display available (...)" otherwise.
    void openDisplay();
    // The window mapped first and its GL context made afterwards (X); false where that cannot
    // be, with nothing left open.
    bool openMappedFirst(const WindowOptions& o, unsigned flags);
    // SDL's OpenGL window; throws std::runtime_error when it cannot be made.
    void openGlWindow(const WindowOptions& o, unsigned flags);
    void handle(Engine& engine, const SDL_Event& e);
    // handle's parts, one per kind of event.
    void handleKey(Input& in, const SDL_Event& e);
    void handleMouse(Input& in, const SDL_Event& e);
    void handleFinger(Input& in, const SDL_Event& e);
    void handleWindowEvent(Input& in, const SDL_Event& e);
    void handlePad(Input& in, const SDL_Event& e);
    void handlePadAxis(Input& in, const SDL_Event& e);
    // Drawable pixels of a mouse position (window points) and of a touch (0..1 across).
    Vec2 mousePixels(int x, int y) const;
    Vec2 touchPixels(float nx, float ny) const;
    void openInputDevices(Input& in);
    void closeInputDevices();
    void openControllers(Input& in);
    void loadPadMappings();
    void rumble(float low, float high, int ms);
    void readSensors(Engine& engine);

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;          // SDL's, where SDL made the GL window
    std::unique_ptr<GlxContext> glx_;  // or our own, on a window mapped before GL was loaded
    _SDL_GameController* pad_ = nullptr;
    _SDL_Sensor* accelerometer_ = nullptr;
    bool padHasAccel_ = false;
    bool inputSubsystems_ = false;
    int pumps_ = 0;  // counted up to 2, when gamepads and sensors open
    bool fullscreen_ = false;
    bool vsync_ = true;
    bool screenshotRequested_ = false;
    bool exposed_ = false;
    std::unique_ptr<RectCopier> rectCopier_;  // null: swaps only
    std::filesystem::path screenshotFolder_;
    std::filesystem::path lastScreenshot_;
    std::filesystem::path padMappings_;
    const Engine* rumbleFor_ = nullptr;
    std::map<long long, int> fingers_;  // SDL finger ids to pointer ids from 1
    Engine* clipboardFor_ = nullptr;
};

// Keeps the loop at a target rate without spinning: sleeps what is left of each frame even
// when vsync does not block (as under Xvfb).
class FramePacer {
public:
    explicit FramePacer(double fps = 60) { setTarget(fps); }
    void setTarget(double fps);
    double target() const { return fps_; }
    // Where the host calls each frame at its own rate (a browser), the frame's work starts
    // here; lastWork() then leaves out the wait between the host's calls.
    void begin();
    // Sleeps until the next frame is due (unless `sleep` is false: the host paces the frames);
    // returns the seconds since the previous call, clamped to 0.1 so a stall does not make one
    // huge step.
    float wait(bool sleep = true);
    // Seconds of work in the frame that just ended: from the end of the previous wait() to
    // this one's start (0 before the second call). What the frame cost, sleep excluded.
    double lastWork() const { return lastWork_; }

private:
    using Clock = std::chrono::steady_clock;
    double fps_ = 60;
    Clock::duration period_{};
    Clock::time_point next_{}, last_{}, woke_{};
    double lastWork_ = 0;
    bool started_ = false;
};

// Writes a PNG of `rgba` (rows from the top); throws std::runtime_error when it cannot.
void writePng(const std::filesystem::path& path, int width, int height, const unsigned char* rgba);

}  // namespace engine
