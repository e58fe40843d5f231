// The scene files keep their side of the bargain: each scene plays a tune of its own through
// AudioScript, with no plain music source left over, and every button clicks before it acts.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

const std::string kClick = "/Audio AudioScript.playButtonClickSound";

json readContent(const std::string& file) {
    std::ifstream in(std::string(FT_CONTENT_DIR) + "/" + file);
    EXPECT_TRUE(in) << file;
    return json::parse(in);
}

struct Found {
    std::vector<std::string> audioScripts;  // their bgMusic
    int buttons = 0;
    std::vector<std::string> silentButtons;  // without the click in front
    int loopingSources = 0;                  // plain sources playing a tune on their own
};

void walk(const json& o, const std::string& path, Found& f) {
    const std::string here = path + "/" + o.value("name", o.value("template", "?"));
    for (const auto& c : o.value("components", json::array())) {
        const std::string type = c.value("type", "");
        if (type == "AudioScript") f.audioScripts.push_back(c.value("bgMusic", ""));
        if (type == "AudioSource" && c.value("loop", false) && c.value("playOnAwake", true) &&
            c.value("clip", "").ends_with("-tune"))
            ++f.loopingSources;
        if (type == "Button") {
            ++f.buttons;
            const auto calls = c.value("onClick", json::array());
            if (calls.empty() || calls[0] != kClick) f.silentButtons.push_back(here);
        }
    }
    for (const auto& child : o.value("children", json::array()))
        walk(child, here, f);
}

TEST(PresentationContent, EveryScenePlaysItsOwnTuneAndEveryButtonClicks) {
    std::set<std::string> tunes;
    const json build = readContent("build.json");
    ASSERT_GE(build["scenes"].size(), 4u);
    std::size_t index = 0;
    for (const auto& entry : build["scenes"]) {
        const bool ownTune = index++ < 4;  // menu, garage, level selection, driving
        const std::string file = entry["file"];
        SCOPED_TRACE(file);
        const json scene = readContent(file);
        Found f;
        for (const auto& o : scene["objects"])
            walk(o, "", f);
        // Templates a scene includes carry buttons into it too.
        for (const auto& t : scene.value("include", json::array())) {
            const json templates = readContent(t.get<std::string>());
            if (!templates.contains("templates")) continue;
            for (const auto& [name, o] : templates["templates"].items())
                walk(o, "template " + name, f);
        }
        ASSERT_EQ(f.audioScripts.size(), 1u) << "one AudioScript a scene";
        if (ownTune) {
            EXPECT_TRUE(tunes.insert(f.audioScripts[0]).second)
                << f.audioScripts[0] << " already plays in another scene";
        }
        EXPECT_EQ(f.loopingSources, 0) << "the music is AudioScript's, not a plain source's";
        EXPECT_GT(f.buttons, 0);
        EXPECT_TRUE(f.silentButtons.empty()) << "first silent button: " << f.silentButtons[0];
    }
}

}  // namespace
