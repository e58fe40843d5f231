/*
 * Writes JSON scenes into a temporary folder, loads them into the fixture's engine and checks the
 * objects that result. Two tests load good files and look at overrides, references and converted
 * values. The bad files form a parameter table that runs through one test body, which expects a
 * SceneFileError naming the file, object and field, and no Text left in the engine. Any file a
 * scene includes has to be written before the scene is loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/scene/scene_file.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

// Scene files written into a temporary content folder.
class SceneFiles : public testing_support::EngineTest {
protected:
    SceneFiles() : dir(fs::temp_directory_path() / ("ft-scenes-" + std::to_string(::getpid()))) {
        // An ofstream does not create folders, so templates has to exist before a test writes
        // templates/ui.json.
        fs::create_directories(dir / "templates");
    }
    ~SceneFiles() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name) << text;
    }
    // Lets a SceneFileError pass through, so a refused file fails the tests that use this helper.
    void load(const std::string& text) {
        write("s.json", text);
        files.loadInto(engine, "s.json");
    }
    // Must stay declared before files, whose initialiser reads it.
    fs::path dir;
    engine::SceneFiles files{dir.string()};
};

TEST_F(SceneFiles, TemplatesOverridesAndReferences) {
    write("templates/ui.json", R"({"templates": {
        "Badge": {"components": [{"type": "UIRect", "size": [50, 20]}],
                  "children": [{"name": "Caption", "components": [{"type": "Text", "text": "x"}]}]}}})");
    // The keys of overrides are paths below the template's own object, and the empty key is that
    // object itself, so active false lands on Coins and the new text on its Caption. The target
    // path starts from Switch: .. goes up to Canvas, then down to Coins/Caption.
    load(R"({"include": ["templates/ui.json"], "objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
          {"template": "Badge", "name": "Coins", "position": [1, 2, 3],
           "overrides": {"Caption": {"components": {"Text": {"text": "42"}}, "tag": "Label"},
                         "": {"active": false}}},
          {"name": "Switch", "components": [{"type": "ObjectSwitch", "target": "../Coins/Caption"}]}
        ]}]})");
    engine::Object* coins = engine.findPath("/Canvas/Coins");
    // ASSERT leaves the test on null, so the lines below can use the pointer.
    ASSERT_NE(coins, nullptr);
    // Coins is inactive and was still found by its path, so the lookup does not skip inactive
    // objects.
    EXPECT_FALSE(coins->activeSelf());
    EXPECT_EQ(coins->transform().localPosition(), engine::Vec3(1, 2, 3));
    engine::Object* caption = coins->find("Caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->getComponent<engine::Text>()->text, "42");
    EXPECT_EQ(caption->tag(), "Label");
    // Compares pointers: the reference must lead to the very Caption made from the template, not
    // to one that merely looks like it.
    EXPECT_EQ(engine.findPath("/Canvas/Switch")->getComponent<engine::ObjectSwitch>()->target,
              caption);
}

TEST_F(SceneFiles, ValuesOfEveryKind) {
    load(R"({"objects": [{"name": "A", "rotation": [0, 90, 0], "scale": 2, "components": [
        {"type": "Image", "colour": "#ff8000", "cornerRadius": 4},
        {"type": "Text", "align": "right", "fontSize": 12, "bold": true},
        {"type": "Terrain", "bumps": [[1, 2, 3]], "bumpHeights": [5]}]}]})");
    engine::Object* a = engine.findPath("/A");
    auto* img = a->getComponent<engine::Image>();
    // The green byte of #ff8000 is 0x80, which is 128 of 255.
    EXPECT_FLOAT_EQ(img->colour.g, 128.0f / 255.0f);
    EXPECT_EQ(a->getComponent<engine::Text>()->align, engine::Text::Align::Right);
    // The file gives a single number, 2, and it applies to all three axes.
    EXPECT_EQ(a->transform().localScale(), engine::Vec3(2));
    EXPECT_NEAR(a->transform().forward().x, 1.0f, 1e-5f) << "yaw 90 turns +Z to +X";
}

// Holds bare pointers, which stay valid because every entry below is built from string literals.
struct BadFile {
    const char* what;
    const char* text;
    const char* path;   // the object path the message must name ("" for none)
    const char* field;  // the field it must name ("" for none)
    const char* words;  // something it must say
};

// Each table entry runs as its own test with a new fixture, so no case sees objects or cached
// files from another.
class RefusedFiles : public SceneFiles, public ::testing::WithParamInterface<BadFile> {};

TEST_P(RefusedFiles, NameTheFileTheObjectAndTheField) {
    const BadFile& bad = GetParam();
    write("s.json", bad.text);
    try {
        files.loadInto(engine, "s.json");
        // FAIL returns from the test at once, so the check for leftovers at the end runs only
        // after a refusal.
        FAIL() << "accepted: " << bad.what;
    } catch (const engine::SceneFileError& e) {
        std::string msg = e.what();
        EXPECT_EQ(e.file, "s.json");
        EXPECT_EQ(e.objectPath, bad.path) << msg;
        EXPECT_EQ(e.field, bad.field) << msg;
        EXPECT_NE(msg.find(bad.words), std::string::npos) << msg;
    }
    // Several entries put a valid Text next to the faulty part. In the dangling reference case,
    // for example, the Text on A is fine, so a loader that kept what it built before the error
    // would leave it here.
    EXPECT_TRUE(engine.liveComponents<engine::Text>().empty()) << "nothing half-loaded";
}

INSTANTIATE_TEST_SUITE_P(
    SceneFiles, RefusedFiles,
    ::testing::Values(
        BadFile{"broken JSON", "{\"objects\": [\n  {\"name\": }]}", "", "", "line 2, column"},
        BadFile{"no objects", "{}", "", "objects", "list \"objects\""},
        BadFile{"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
                "/A", "components", "unknown component type Nope"},
        BadFile{"unknown field",
                R"({"objects": [{"name": "A", "components": [{"type": "Text", "txt": "a"}]}]})",
                "/A", "Text.txt", "Text has: text"},
        BadFile{"wrong value kind",
                R"({"objects": [{"name": "A", "children": [{"name": "B", "components":
                   [{"type": "Text", "fontSize": "big"}]}]}]})",
                "/A/B", "Text.fontSize", "expected a number"},
        BadFile{"dangling reference",
                R"({"objects": [{"name": "A", "components": [{"type": "Text"},
                   {"type": "ObjectSwitch", "target": "/Nowhere"}]}]})",
                "/A", "ObjectSwitch.target", "no object at path \"/Nowhere\""},
        BadFile{"bad button binding",
                R"({"objects": [{"name": "A", "components": [{"type": "Text"},
                   {"type": "Button", "onClick": ["/A ObjectSwitch.Toggle"]}]}]})",
                "/A", "Button", "has no ObjectSwitch"},
        BadFile{"unknown template",
                R"({"objects": [{"template": "Ghost", "name": "G"}, {"name": "T",
                   "components": [{"type": "Text"}]}]})",
                "/G", "template", "no template named"},
        BadFile{"bad colour",
                R"({"objects": [{"name": "A", "components": [{"type": "Text"},
                   {"type": "Image", "colour": [1, 2]}]}]})",
                "/A", "Image.colour", "a colour is"}));

}  // namespace
