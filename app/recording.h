// Recordings: the player's device input of a whole run, frame by frame with the frame times,
// and how the run started, so `--replay` plays the same run again to the same state hash.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/device_event.h"
#include "engine/store/sealed_file.h"
#include "engine/store/store.h"

namespace engine {
class Engine;
}

namespace app {

// A recording stops growing at this size: at about 10 bytes a frame it holds some fifteen
// hours of play at 60 frames a second. The frame that reaches it is the last recorded (one
// log line says so), and the file holds the run up to there, with the state hash of that
// moment; a replay of it ends there.
constexpr std::size_t kMaxRecordingBytes = 32u << 20;

// Version 2 carries the ghosts beside the store.
inline constexpr engine::SealedKind kRecordingKind{"FTREPLAY", 2, "recording"};

struct RecordedFrame {
    float dt = 0;            // the frame's unscaled time, as the run gave it to the engine
    std::uint8_t steps = 0;  // the fixed steps it ran: a replay that steps otherwise drifted
    std::vector<engine::DeviceEvent> events;  // what the devices said before it
};

struct Recording {
    // How the run started.
    std::string scene;  // --scene as given ("" the main menu)
    bool demo = false;
    int demoLevel = 0, demoCar = 0;
    bool noAds = false;
    std::uint32_t adSeed = 0;
    int width = 1280, height = 720;
    std::map<std::string, engine::Store::Value> store;  // the store as the first scene found it
    std::map<std::string, std::string> files;           // the ghosts beside the store, by file name

    std::vector<RecordedFrame> frames;
    bool cut = false;           // stopped at the size cap before the run ended
    std::uint64_t endHash = 0;  // the state hash after the last frame
};

std::string encodeRecording(const Recording& r);
// The recording, or why the bytes are not one (the sealed file's words, or "it is damaged:
// ..." for a payload that does not decode).
std::optional<Recording> decodeRecording(const std::string& payload, std::string& error);

// Reads and checks a whole recording file; on refusal `error` says why.
std::optional<Recording> readRecording(const std::string& path, std::string& error);

// Taps the engine's input while a run records.
class Recorder {
public:
    Recorder(engine::Engine& engine, Recording start, std::size_t maxBytes = kMaxRecordingBytes);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // After each frame.
    void frameDone(float dt);
    // At the end of the run: seals the recording into its file, atomically. Returns an
    // empty string, or what failed.
    std::string write(const std::string& path);

private:
    engine::Engine& engine_;
    Recording rec_;
    std::vector<engine::DeviceEvent> pending_;
    std::size_t bytes_ = 0;
    std::size_t maxBytes_;
};

}  // namespace app
