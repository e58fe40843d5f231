// Recordings: a keyboard drive recorded and replayed ends on the recorded state hash, and a
// file that is not a whole, unchanged recording of this version plays nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/recording.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/input/input.h"
#include "game/ghost_file.h"
#include "game/play_scene_code.h"

namespace {

namespace fs = std::filesystem;

class RecordingTest : public ::testing::Test {
protected:
    RecordingTest() {
        dir = fs::temp_directory_path() / ("ft-recording-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = (dir / "drive.rec").string();
        engine::Store store((dir / engine::Store::kFileName).string());
        store.setInt("level_num", 2);
        store.setInt("unlocked_levels", 2);
        store.setInt("controls", 1);
        store.flush();
    }
    ~RecordingTest() override { fs::remove_all(dir); }

    app::Options options() const {
        app::Options o;
        o.headless = true;
        o.dataDir = dir.string();
        return o;
    }

    // Runs a session to its end; `eachFrame` plays the devices before frame n.
    int play(app::Options o, const std::function<void(engine::Engine&, int)>& eachFrame,
             std::uint64_t& hash, engine::Vec3* carAt = nullptr) {
        app::Session session(o);
        if (auto status = session.start()) return *status;
        int n = 0;
        do
            eachFrame(session.engine(), n);
        while (session.step(false) && ++n < 100000);
        int status = session.finish();
        hash = engine::stateHash(session.engine());
        if (carAt && game::play_scene_code::instance)
            *carAt = game::play_scene_code::instance->chosenCar()->transform().position();
        ghostDrove = session.engine().findPath("/Ghost") != nullptr;
        return status;
    }

    // A drive on the keyboard: throttle, a turn right, a brake, Escape to pause and again to
    // play on.
    static void drive(engine::Engine& e, int frame) {
        struct Press {
            int frame;
            const char* key;
            bool down;
        };
        static const Press presses[] = {
            {5, "up", true},        {90, "right", true},    {130, "right", false},
            {200, "up", false},     {200, "down", true},    {240, "down", false},
            {250, "escape", true},  {251, "escape", false}, {280, "escape", true},
            {281, "escape", false}, {290, "up", true},
        };
        for (auto& p : presses)
            if (p.frame == frame) e.input().setKey(p.key, p.down);
    }

    // Every file's name and bytes.
    std::string folderContents() const {
        std::string all;
        for (auto& f : fs::directory_iterator(dir)) {
            std::ifstream in(f.path(), std::ios::binary);
            all +=
                f.path().filename().string() + "\n" +
                std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        }
        return all;
    }

    fs::path dir;
    std::string file;
    bool ghostDrove = false;
};

TEST_F(RecordingTest, AKeyboardDriveReplaysToTheRecordedHash) {
    app::Options rec = options();
    rec.scene = "level1";
    rec.frames = 360;
    rec.record = file;
    std::uint64_t recorded = 0, replayed = 0;
    engine::Vec3 start{0, 0, 0}, end{0, 0, 0};
    ASSERT_EQ(play(
                  rec, [](engine::Engine&, int) {}, recorded, &start),
              0)
        << "standing still";
    // The best run of the level is kept beside the store: its ghost drives with the recording.
    game::GhostRecord best;
    best.level = 2;
    best.seconds = 9;
    for (int i = 0; i < 200; ++i)
        best.samples.push_back({{0.5f * i, 0.3f, 2}, {1, 0, 0, 0}});
    const fs::path ghostFile = dir / game::ghostFileName(2);
    std::ofstream(ghostFile, std::ios::binary) << game::encodeGhost(best);
    ASSERT_EQ(play(rec, drive, recorded, &end), 0);
    EXPECT_TRUE(ghostDrove);
    fs::remove(ghostFile);  // the recording carries it
    EXPECT_GT(glm::length(end - start), 10.0f) << "the drive went somewhere";
    ASSERT_TRUE(fs::exists(file));

    // The replay hears no device: a key held down meanwhile changes nothing. And it writes
    // nothing into the data folder: a replay never touches the player's progress.
    const std::string saved = folderContents();
    app::Options rep = options();
    rep.replay = file;
    auto meddle = [](engine::Engine& e, int frame) {
        if (frame == 20) e.input().setKey("left", true);
    };
    EXPECT_EQ(play(rep, meddle, replayed), 0);
    EXPECT_EQ(engine::hashText(replayed), engine::hashText(recorded));
    EXPECT_TRUE(ghostDrove) << "the replay raced the ghost the recorded run raced";
    EXPECT_EQ(folderContents(), saved);
}

TEST_F(RecordingTest, AFileThatIsNotAWholeUnchangedRecordingPlaysNothing) {
    app::Options rec = options();
    rec.scene = "level1";
    rec.frames = 30;
    rec.record = file;
    std::uint64_t hash = 0;
    ASSERT_EQ(play(rec, drive, hash), 0);
    std::ifstream in(file, std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(good.size(), 40u);

    std::string payload = engine::unseal(app::kRecordingKind, good).payload;
    const engine::SealedKind later{"FTREPLAY", 3, "recording"};
    std::string altered = good;
    altered[good.size() / 2] ^= 0x10;
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"one byte changed", altered, "it is damaged: its checksum does not match"},
        {"cut short", good.substr(0, good.size() - 9), "it is truncated"},
        {"cut inside the header", good.substr(0, 12), "it is truncated"},
        {"bytes past its end", good + "x", "runs on past its end"},
        {"another version", engine::seal(later, payload), "version 3 of the recording format"},
        {"not a recording", "frames 1\n", "it is not a recording of this game"},
        {"empty", "", "it is not a recording of this game"},
        {"sealed, but no recording inside", engine::seal(app::kRecordingKind, "\x05\x01"),
         "what it holds does not read as a recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bad = (dir / "bad.rec").string();
        std::ofstream(bad, std::ios::binary | std::ios::trunc) << c.bytes;
        app::Options rep = options();
        rep.replay = bad;
        ::testing::internal::CaptureStderr();
        int frames = 0;
        int status = play(
            rep, [&](engine::Engine&, int) { ++frames; }, hash);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_EQ(frames, 0) << "never half played";
        EXPECT_NE(err.find("cannot replay " + bad + ": it "), std::string::npos) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// Behind a good checksum may still lie bytes this game never wrote: every change of a real
// recording's payload (each byte in turn set to a few values, each length cut off) decodes to
// a recording that encodes back the same, or is refused; nothing reads past what is there.
TEST_F(RecordingTest, AnyPayloadBehindAGoodChecksumDecodesWholeOrIsRefused) {
    app::Options rec = options();
    rec.scene = "level1";
    rec.frames = 20;
    rec.record = file;
    std::uint64_t hash = 0;
    ASSERT_EQ(play(rec, drive, hash), 0);
    std::string why;
    auto good = app::readRecording(file, why);
    ASSERT_TRUE(good) << why;
    const std::string payload = app::encodeRecording(*good);
    int decoded = 0, refused = 0;
    auto tryOne = [&](const std::string& bytes) {
        std::string error;
        auto r = app::decodeRecording(bytes, error);
        if (!r) {
            ++refused;
            EXPECT_NE(error.find("it is damaged"), std::string::npos);
            return;
        }
        ++decoded;
        EXPECT_EQ(app::encodeRecording(*r), bytes);
    };
    for (std::size_t at = 0; at < payload.size(); ++at)
        for (unsigned char v : {0x00, 0x01, 0x7f, 0xff}) {
            std::string changed = payload;
            changed[at] = static_cast<char>(v);
            tryOne(changed);
        }
    for (std::size_t n = 0; n < payload.size(); ++n)
        tryOne(payload.substr(0, n));
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, static_cast<int>(payload.size()));  // every cut-off, at least
}

// A run longer than a recording may hold: the frame that reaches the cap is the last kept,
// with the state hash it left, so a replay of the file ends where the file does, on its hash.
TEST_F(RecordingTest, ARecordingStopsAtItsCapWithTheHashOfItsLastFrame) {
    engine::Log::clearSinks();
    engine::Log::toMemory();
    engine::Engine e;
    app::registerAll();
    constexpr std::size_t kCap = 600;
    std::vector<std::uint64_t> hashes;  // after each frame
    {
        app::Recorder recorder(e, {}, kCap);
        for (int frame = 0; frame < 400; ++frame) {
            e.input().setKey(frame % 2 ? "up" : "down", true);  // a key event every frame
            e.frame(1.0f / 60.0f);
            recorder.frameDone(1.0f / 60.0f);
            hashes.push_back(engine::stateHash(e));
        }
        ASSERT_EQ(recorder.write(file), "");
    }
    std::string why;
    auto r = app::readRecording(file, why);
    ASSERT_TRUE(r) << why;
    EXPECT_TRUE(r->cut);
    ASSERT_LT(r->frames.size(), 400u);
    ASSERT_FALSE(r->frames.empty());
    EXPECT_EQ(engine::hashText(r->endHash), engine::hashText(hashes[r->frames.size() - 1]));
    EXPECT_LE(fs::file_size(file), kCap + 64);
    EXPECT_GE(fs::file_size(file) + 64, kCap) << "it stopped at the cap, not before";
    const auto lines = engine::Log::memoryLines();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(),
                  "recording: stopped at its cap of 600 bytes after " +
                      std::to_string(r->frames.size()) + " frames; it keeps the run up to there"),
        lines.end());
}

}  // namespace

namespace {

// A drive on a pad, with a back pressed from outside (the browser's history): pad buttons,
// pad axes, the pad plugged in and the outside press are all kept and fed back.
TEST_F(RecordingTest, APadDriveReplaysToTheRecordedHash) {
    app::Options rec = options();
    rec.scene = "level1";
    rec.frames = 300;
    rec.record = file;
    auto padDrive = [](engine::Engine& e, int frame) {
        engine::Input& in = e.input();
        if (frame == 3) in.setPadConnected(true);
        if (frame == 5) in.setPadAxis("righttrigger", 1.0f);
        if (frame == 80) in.setPadAxis("leftx", 0.6f);
        if (frame == 120) in.setPadAxis("leftx", 0.0f);
        if (frame == 200) in.setPadButton("b", true);  // pause
        if (frame == 201) in.setPadButton("b", false);
        if (frame == 230) in.pressAction("back");  // and play on
        if (frame == 240) in.setPadButton("x", true);
    };
    std::uint64_t recorded = 0, replayed = 0, still = 0;
    engine::Vec3 end{0, 0, 0};
    ASSERT_EQ(play(rec, padDrive, recorded, &end), 0);
    app::Options rep = options();
    rep.replay = file;
    EXPECT_EQ(play(
                  rep, [](engine::Engine&, int) {}, replayed),
              0);
    EXPECT_EQ(engine::hashText(replayed), engine::hashText(recorded));
    // Without the pad the run ends elsewhere: the hash saw the drive.
    ASSERT_EQ(play(
                  rec, [](engine::Engine&, int) {}, still),
              0);
    EXPECT_NE(engine::hashText(still), engine::hashText(recorded));
}

}  // namespace
