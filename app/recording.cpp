/*
 * Gathers a run's device input frame by frame and turns it into a sealed file, and reads such a
 * file back. Input events queue up in the recorder through a tap on the engine; each finished
 * frame takes the queue with its time and step count, and the end of the run adds a state hash.
 * The payload has no field names, so every write function and its read partner must handle the
 * same fields in the same order. Reading checks counts and ranges as it goes and refuses the whole
 * payload at the first mismatch.
 */
#include "app/recording.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/input/input.h"
#include "engine/store/atomic_file.h"

namespace app {

using engine::ByteReader;
using engine::ByteWriter;
using engine::DeviceEvent;

namespace {

constexpr std::uint8_t kManyEvents = 255;  // the count follows as a u32
constexpr float kLongestFrame = 10.0f;     // seconds; no window hands the engine longer ones

// The kind goes first because it decides which fields follow; a field the kind does not use is not
// stored and keeps its default when read back.
void writeEvent(ByteWriter& w, const DeviceEvent& e) {
    w.u8(static_cast<std::uint8_t>(e.kind));
    switch (e.kind) {
        case DeviceEvent::Kind::Key:
        case DeviceEvent::Kind::PadButton:
            w.text(e.name);
            w.u8(e.down ? 1 : 0);
            break;
        case DeviceEvent::Kind::Action:
            w.text(e.name);
            break;
        case DeviceEvent::Kind::PadConnected:
            w.u8(e.down ? 1 : 0);
            break;
        case DeviceEvent::Kind::GamepadAxis:
            w.text(e.name);
            w.f32(e.value.x);
            break;
        case DeviceEvent::Kind::MouseMotion:
        case DeviceEvent::Kind::ScreenSize:
            w.f32(e.value.x);
            w.f32(e.value.y);
            break;
        case DeviceEvent::Kind::Sensor:
            w.u8(e.down ? 1 : 0);
            // A sensor that is off has no value in the file; readEvent tests the same flag before
            // it reads one.
            if (e.down) w.vec(e.value);
            break;
        case DeviceEvent::Kind::Pointer:
            w.u8(e.pointerType);
            w.f32(e.value.x);
            w.f32(e.value.y);
            // The cast and its reverse in readEvent keep a negative id: -1 is stored as 4294967295
            // and comes back as -1.
            w.u32(static_cast<std::uint32_t>(e.id));
            break;
    }
}

bool readEvent(ByteReader& r, DeviceEvent& e) {
    const std::uint8_t kind = r.u8();
    // Action counts as the highest kind here; one placed after it in the enum would be refused
    // until this limit moves.
    if (kind > static_cast<std::uint8_t>(DeviceEvent::Kind::Action)) return false;
    e.kind = static_cast<DeviceEvent::Kind>(kind);
    switch (e.kind) {
        case DeviceEvent::Kind::Key:
        case DeviceEvent::Kind::PadButton:
            e.name = r.text();
            e.down = r.flag();
            break;
        case DeviceEvent::Kind::Action:
            e.name = r.text();
            break;
        case DeviceEvent::Kind::PadConnected:
            e.down = r.flag();
            break;
        case DeviceEvent::Kind::GamepadAxis:
            e.name = r.text();
            e.value.x = r.f32();
            break;
        case DeviceEvent::Kind::MouseMotion:
        case DeviceEvent::Kind::ScreenSize:
            e.value.x = r.f32();
            e.value.y = r.f32();
            break;
        case DeviceEvent::Kind::Sensor:
            e.down = r.flag();
            if (e.down) e.value = r.vec();
            break;
        case DeviceEvent::Kind::Pointer:
            e.pointerType = r.u8();
            e.value.x = r.f32();
            e.value.y = r.f32();
            e.id = static_cast<int>(r.u32());
            if (e.pointerType > 2) return false;
            break;
    }
    // The reads above are not checked one by one; a failed one shows here.
    return r.ok();
}

void writeFrame(ByteWriter& w, const RecordedFrame& f) {
    w.f32(f.dt);
    w.u8(f.steps);
    // Up to 254 events the count is one byte. From 255 on, that byte is only a marker and the real
    // count follows, so 255 events take five bytes for their count.
    if (f.events.size() < kManyEvents) {
        w.u8(static_cast<std::uint8_t>(f.events.size()));
    } else {
        w.u8(kManyEvents);
        w.u32(static_cast<std::uint32_t>(f.events.size()));
    }
    for (auto& e : f.events)
        writeEvent(w, e);
}

bool readFrame(ByteReader& r, RecordedFrame& f) {
    f.dt = r.f32();
    f.steps = r.u8();
    std::uint32_t n = r.u8();
    if (n == kManyEvents) n = r.u32();
    // isfinite is needed beside the range: a NaN is neither below 0 nor above the limit and would
    // pass both comparisons.
    if (!r.ok() || !std::isfinite(f.dt) || f.dt < 0 || f.dt > kLongestFrame) return false;
    // Tested before the resize, so a damaged count cannot ask for billions of events.
    if (n > r.left()) return false;  // each event takes a byte at least
    f.events.resize(n);
    for (auto& e : f.events)
        if (!readEvent(r, e)) return false;
    return true;
}

void writeStore(ByteWriter& w, const std::map<std::string, engine::Store::Value>& store) {
    w.u32(static_cast<std::uint32_t>(store.size()));
    for (auto& [key, value] : store) {
        w.text(key);
        // The variant's index is the type tag: readStore takes 0 as int, 1 as float and 2 as
        // string. Reordering the alternatives of Store::Value would change the meaning of files
        // already written.
        w.u8(static_cast<std::uint8_t>(value.index()));
        if (auto* i = std::get_if<int>(&value))
            w.u32(static_cast<std::uint32_t>(*i));
        else if (auto* f = std::get_if<float>(&value))
            w.f32(*f);
        else
            w.text(std::get<std::string>(value));
    }
}

bool readStore(ByteReader& r, std::map<std::string, engine::Store::Value>& store) {
    const std::uint32_t n = r.u32();
    if (n > r.left()) return false;
    for (std::uint32_t i = 0; i < n && r.ok(); ++i) {
        std::string key = r.text();
        // Written from a sorted map: each key after the last, so no key comes twice.
        if (!store.empty() && key <= store.rbegin()->first) return false;
        switch (r.u8()) {
            case 0:
                store[key] = static_cast<int>(r.u32());
                break;
            case 1:
                store[key] = r.f32();
                break;
            case 2:
                store[key] = r.text();
                break;
            default:
                return false;
        }
    }
    return r.ok();
}

// Also used by the Recorder's constructor, which encodes the start once just to learn its size.
void writeStart(ByteWriter& w, const Recording& r) {
    w.text(r.scene);
    w.u8(r.demo ? 1 : 0);
    w.u32(static_cast<std::uint32_t>(r.demoLevel));
    w.u32(static_cast<std::uint32_t>(r.demoCar));
    w.u8(r.noAds ? 1 : 0);
    w.u32(r.adSeed);
    w.u32(static_cast<std::uint32_t>(r.width));
    w.u32(static_cast<std::uint32_t>(r.height));
    writeStore(w, r.store);
    w.u32(static_cast<std::uint32_t>(r.files.size()));
    for (auto& [name, bytes] : r.files) {
        w.text(name);
        w.text(bytes);
    }
}

bool readStart(ByteReader& in, Recording& r) {
    r.scene = in.text();
    r.demo = in.flag();
    r.demoLevel = static_cast<int>(in.u32());
    r.demoCar = static_cast<int>(in.u32());
    r.noAds = in.flag();
    r.adSeed = in.u32();
    r.width = static_cast<int>(in.u32());
    r.height = static_cast<int>(in.u32());
    if (!readStore(in, r.store)) return false;
    const std::uint32_t files = in.u32();
    if (files > in.left()) return false;
    for (std::uint32_t i = 0; i < files && in.ok(); ++i) {
        std::string name = in.text();
        // The same rule as for the store's keys: names must strictly ascend, which also rules out
        // duplicates.
        if (!r.files.empty() && name <= r.files.rbegin()->first) return false;
        r.files[name] = in.text();
    }
    // What the command line would have refused is refused here too.
    return in.ok() && r.demoLevel >= 0 && r.demoCar >= 0 && r.demoCar <= 3 && r.width >= 320 &&
           r.width <= 16384 && r.height >= 240 && r.height <= 16384;
}

}  // namespace

std::string encodeRecording(const Recording& r) {
    ByteWriter w;
    writeStart(w, r);
    w.u8(r.cut ? 1 : 0);
    w.u64(r.endHash);
    w.u32(static_cast<std::uint32_t>(r.frames.size()));
    for (auto& f : r.frames)
        writeFrame(w, f);
    return w.take();
}

std::optional<Recording> decodeRecording(const std::string& payload, std::string& error) {
    ByteReader in(payload);
    Recording r;
    bool ok = readStart(in, r);
    r.cut = in.flag();
    r.endHash = in.u64();
    const std::uint32_t n = in.u32();
    // The six are four bytes of dt, one of steps and one of event count. With 60 bytes left, 10
    // frames are possible and a count of 11 is refused before the resize.
    ok = ok && in.ok() && n <= in.left() / 6;  // a frame takes six bytes at least
    if (ok) r.frames.resize(n);
    for (std::size_t i = 0; ok && i < r.frames.size(); ++i)
        ok = readFrame(in, r.frames[i]);
    // Bytes left over after the last frame also count as damage.
    if (!ok || !in.atEnd()) {
        error = "it is damaged: what it holds does not read as a recording";
        return std::nullopt;
    }
    return r;
}

std::optional<Recording> readRecording(const std::string& path, std::string& error) {
    // The extra 1 MiB is room above the cap: recording stops only after the frame that reaches it,
    // so a full recording can be somewhat larger.
    auto file = engine::readSealedFile(kRecordingKind, path, kMaxRecordingBytes + (1u << 20));
    if (!file.error.empty()) {
        error = file.error;
        return std::nullopt;
    }
    return decodeRecording(file.payload, error);
}

// ---- recording a run -----------------------------------------------------------------------

Recorder::Recorder(engine::Engine& engine, Recording start, std::size_t maxBytes)
    : engine_(engine), rec_(std::move(start)), maxBytes_(maxBytes) {
    ByteWriter w;
    writeStart(w, rec_);
    // The 64 bytes leave room for what encodeRecording adds outside start and frames: the cut
    // flag, the end hash and the frame count, 13 bytes together.
    bytes_ = w.size() + 64;
    // The tap holds this object's address, so the destructor has to remove it, and the engine must
    // outlive the recorder.
    engine_.input().setTap([this](const DeviceEvent& e) { pending_.push_back(e); });
}

Recorder::~Recorder() {
    engine_.input().setTap({});
}

// Must run before the next frame starts: the step count is that of the engine's latest frame, and
// events arriving later belong to the next one.
void Recorder::frameDone(float dt) {
    if (rec_.cut) return;
    RecordedFrame f{dt, static_cast<std::uint8_t>(engine_.lastFixedSteps()), std::move(pending_)};
    // A moved-from vector has no promised content; clearing makes the next frame start from an
    // empty queue.
    pending_.clear();
    // The frame is encoded here only to be measured, so bytes_ grows by just what it will take in
    // the file.
    ByteWriter w;
    writeFrame(w, f);
    bytes_ += w.size();
    rec_.frames.push_back(std::move(f));
    if (bytes_ < maxBytes_) return;
    // The frame has run, so it stays: the file ends with it and with the state it left.
    rec_.cut = true;
    // The game runs on after the cut, so the hash has to be taken now; write keeps it. Removing
    // the tap stops pending_ from growing with events no frame will take.
    rec_.endHash = engine::stateHash(engine_);
    engine_.input().setTap({});
    engine::log("recording: stopped at its cap of " + std::to_string(maxBytes_) + " bytes after " +
                std::to_string(rec_.frames.size()) + " frames; it keeps the run up to there");
}

std::string Recorder::write(const std::string& path) {
    // Without a cut, the hash is of the state at this call, so no frame may run between the last
    // frameDone and write. Events still pending belong to no finished frame and are left out.
    if (!rec_.cut) rec_.endHash = engine::stateHash(engine_);
    return engine::replaceFileAtomically(path, engine::seal(kRecordingKind, encodeRecording(rec_)));
}

}  // namespace app
