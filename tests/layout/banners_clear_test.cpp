// Every screen and state of the game, laid out on desktop and phone screens of three shapes:
// no button, label or readout may meet an ad banner that is shown in that state, none moved
// out of a banner's way lands on another, the main menu holds still as its banners come and
// go, and the interface keeps off the models a player looks at (the menu's tractor, the
// level's goal arrow).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ad_scenario.h"
#include "app/game.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/render/font.h"
#include "engine/render/mesh.h"
#include "engine/scenario/scenario.h"
#include "engine/ui/ui.h"
#include "sdk/ad_platform.h"
#include "sdk/overlay.h"

namespace {

struct Screen {
    const char* name;
    float w, h, density;  // pixels, and pixels per dp
};
// The desktop at 1 pixel a dp; handhelds at 3: the phones 390 dp tall in landscape, the
// tightest a phone's height gets; 4:3 is a tablet's shape, the smallest of which is 600 dp
// tall.
constexpr Screen kScreens[] = {
    {"desktop 16:9", 1280, 720, 1},  {"desktop 19.5:9", 2340, 1080, 1},
    {"desktop 4:3", 1024, 768, 1},   {"phone 16:9", 2080, 1170, 3},
    {"phone 19.5:9", 2532, 1170, 3}, {"tablet 4:3", 2400, 1800, 3},
};

// Played one after another, each from where the one before left the game.
// `sameAs`: an earlier state whose elements, where both show them, must stand where they stood
// then (a layout that does not jump when a dialog closes and the banners go with it).
struct State {
    const char* name;
    const char* lines;
    const char* sameAs = nullptr;
};
constexpr State kStates[] = {
    // The session has opened on the main menu; its ad start-up shows the top banner 0.5 s on.
    {"main menu", "ads fill 1\nads cap 0\nseconds 1\nads wait"},
    {"main menu: settings", "call Main_Menu_Script.setting\nads wait", "main menu"},
    {"main menu: controls screen",
     "press /Canvas/SettingPanel/Panel/Controls/ControlsButton\nframes 1"},
    {"main menu: settings again", "call ControlsScreen.Close\nframes 1", "main menu"},
    {"main menu: quit dialog", "call Main_Menu_Script.cross\ncall Main_Menu_Script.Quit\nads wait"},
    {"main menu after the quit dialog", "call Main_Menu_Script.QuitNo\nframes 1", "main menu"},
    {"main menu: loading", "call Main_Menu_Script.loading_show\nads wait"},
    {"garage", "scene 1\nads wait"},
    {"garage: a locked vehicle", "call Car_Selection.next\nframes 1"},
    {"garage: loading", "call Car_Selection.prev\ncall Car_Selection.map_selection\nads wait"},
    {"level selection", "scene 2\nads wait"},
    {"level selection: last page",
     "call Level_Selection.next\ncall Level_Selection.next\ncall Level_Selection.next\n"
     "call Level_Selection.next\nframes 1"},
    {"level selection: loading", "call Level_Selection.LevelSelection 0"},
    {"level with its hint, tilt steering", "pref level_num 0\nscene level1\nads wait"},
    {"level with its hint, button steering", "call play_scene_code.ControlButtons\nframes 1"},
    {"level with its hint, wheel steering", "call play_scene_code.Steering\nframes 1"},
    {"level driven, hint gone", "call play_scene_code.harvester\nframes 1"},
    {"paused", "call play_scene_code.LevelPause\nads wait"},
    {"settings", "call play_scene_code.Setting\nads wait"},
    {"controls screen", "press /PopupCanvas/SettingPanel/Card/ControlsButton\nframes 1"},
    {"controls screen, last page", "press /PopupCanvas/ControlsPanel/Card/PreviousPage\nframes 1"},
    {"settings again", "call ControlsScreen.Close\nframes 1"},
    {"paused after the settings", "call play_scene_code.crossSetting\nads wait"},
    {"rate us", "call play_scene_code.rateuson\nframes 1"},
    {"resumed", "call play_scene_code.rateusoff\ncall play_scene_code.Resume\nframes 1"},
    {"cleared", "call play_scene_code.LevelClear\nads wait"},
    // The failed card comes a second after the failure.
    {"failed", "call play_scene_code.LevelFailed\nads wait\nseconds 1.1"},
    {"timed out",
     "call play_scene_code.Retry\nframes 2\nads wait\nset play_scene_code.remainingtime 0\n"
     "seconds 1.1"},
    // A pickup's cue comes up with the task line over the road ahead, where the goal arrow
    // turns to the next goal.
    {"level 14, oil loaded",
     "pref level_num 14\nscene level1\nads wait\ncall play_scene_code.harvester\n"
     "enter /Levels/Level14/PumpTank/Volume tag:change\nseconds 0.5\n"
     "expect active /HUD/CuePanel true"},
    {"level 16, spices loaded",
     "pref level_num 16\nscene level1\nads wait\ncall play_scene_code.harvester\n"
     "enter /Levels/Level16/MarketSacks/Volume tag:change\nseconds 0.5\n"
     "expect active /HUD/CuePanel true"},
    {"level 19 with its score",
     "pref level_num 19\nscene level1\nads wait\ncall play_scene_code.harvester\nseconds 0.5"},
};

bool meets(const engine::Rect& a, const engine::Rect& b) {
    return a.x < b.x + b.w - 0.5f && b.x < a.x + a.w - 0.5f && a.y < b.y + b.h - 0.5f &&
           b.y < a.y + a.h - 0.5f;
}

// Where the SDK puts a shown banner: its size in dp at its anchor.
engine::Rect bannerRect(const sdk::BannerState& b, const Screen& s) {
    const float w = static_cast<float>(b.width) * s.density;
    const float h = static_cast<float>(b.height) * s.density;
    float x = 0, y = 0;
    switch (b.position) {
        case sdk::AdPosition::TopLeft:
            break;
        case sdk::AdPosition::TopCentre:
            x = (s.w - w) / 2;
            break;
        case sdk::AdPosition::TopRight:
            x = s.w - w;
            break;
        case sdk::AdPosition::BottomLeft:
            y = s.h - h;
            break;
        case sdk::AdPosition::BottomCentre:
            x = (s.w - w) / 2;
            y = s.h - h;
            break;
        case sdk::AdPosition::BottomRight:
            x = s.w - w;
            y = s.h - h;
            break;
    }
    return {x, y, w, h};
}

bool underOverlay(const engine::Object& o) {
    for (const engine::Object* p = &o; p; p = p->parent())
        if (p->name() == "AdOverlay" && !p->parent()) return true;
    return false;
}

// What a player reads or presses: buttons, labels with text, icons.
bool readsOrPresses(const engine::Object& o) {
    if (auto* b = o.getComponent<engine::Button>(); b && b->live()) return true;
    if (auto* t = o.getComponent<engine::Text>(); t && t->live() && !t->text.empty()) return true;
    auto* img = o.getComponent<engine::Image>();
    return img && img->live() && !img->icon.empty();
}

// A screen-wide layer that takes presses (a dialog's dim, a loading screen) hides what lies
// under it from the player; what is drawn after it is the state's interface.
std::size_t firstShown(const std::vector<engine::UIItem>& items, const Screen& s) {
    std::size_t first = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const engine::UIItem& it = items[i];
        auto* img = it.object->getComponent<engine::Image>();
        if (img && img->live() && img->raycastTarget && img->colour.a > 0.3f &&
            !underOverlay(*it.object) && it.rect.w >= s.w - 1 && it.rect.h >= s.h - 1 &&
            it.rect.x <= 1 && it.rect.y <= 1)
            first = i;
    }
    return first;
}

// The stage hint costs the player no time (the clock runs under it): it keeps off the road
// ahead and the vehicle, the middle of the screen, and off the driving controls.
std::string hintInTheWay(const std::vector<engine::UIItem>& items, const Screen& s) {
    const engine::Rect road{s.w * 0.35f, s.h * 0.3f, s.w * 0.3f, s.h * 0.7f};
    std::ostringstream out;
    for (const engine::UIItem& hint : items) {
        const engine::Object* canvas = hint.object->parent();
        if (!canvas || canvas->name() != "Hints" || canvas->parent()) continue;
        if (meets(hint.rect, road)) out << "\n  " << hint.object->path() << " is over the road";
        for (const engine::UIItem& it : items) {
            const engine::Object* p = it.object->parent();
            if (p && p->name() == "ControllerCanvas" && !p->parent() && meets(hint.rect, it.rect))
                out << "\n  " << hint.object->path() << " meets " << it.object->path();
        }
    }
    return out.str();
}

// On a phone (844 x 390 dp) every button is at least 44 dp each way, a fingertip, and no
// text is under 12 dp.
std::string smallOnAPhone(const std::vector<engine::UIItem>& items, std::size_t first,
                          const Screen& s) {
    std::ostringstream out;
    for (std::size_t i = first; i < items.size(); ++i) {
        const engine::UIItem& it = items[i];
        if (underOverlay(*it.object)) continue;
        if (auto* b = it.object->getComponent<engine::Button>(); b && b->live()) {
            const float w = it.rect.w / s.density, h = it.rect.h / s.density;
            if (w < 44 - 0.01f || h < 44 - 0.01f)
                out << "\n  " << it.object->path() << " is " << w << " x " << h << " dp";
        }
        if (auto* t = it.object->getComponent<engine::Text>(); t && t->live() && !t->text.empty()) {
            const float dp = t->fontSize * it.scale / s.density;
            if (dp < 12 - 0.01f)
                out << "\n  " << it.object->path() << " \"" << t->text << "\" is " << dp << " dp";
        }
    }
    return out.str();
}

const engine::FontAtlas& font() {
    static const engine::FontAtlas atlas;  // baking takes a moment: once for the run
    return atlas;
}

// Where a label's text is drawn: broken at line breaks, wrapped at spaces to its rect's width
// (a word wider than that stays whole), the block centred in the rect's height and each line
// placed by the alignment; the widest line gives the block's width.
engine::Rect inkRect(const engine::Text& t, const engine::UIItem& it) {
    const engine::FontAtlas& f = font();
    const float size = t.fontSize * it.scale;
    auto width = [&](std::string_view s) { return f.measure(s, size, t.bold); };
    float w = 0;
    int lines = 0;
    std::string_view rest = t.text;
    for (;;) {
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view para = rest.substr(0, end);
        do {  // the drawing's greedy wrap
            std::size_t cut = para.size();
            if (width(para) > it.rect.w)
                for (std::size_t sp = para.find(' '); sp != std::string_view::npos;
                     sp = para.find(' ', sp + 1)) {
                    if (width(para.substr(0, sp)) > it.rect.w) break;
                    cut = sp;
                }
            w = std::max(w, width(para.substr(0, cut)));
            ++lines;
            para = cut < para.size() ? para.substr(cut + 1) : std::string_view{};
        } while (!para.empty());
        if (end == rest.size()) break;
        rest = rest.substr(end + 1);
    }
    const float k = size / engine::FontAtlas::kBakeSize;
    const float h = (f.ascent(t.bold) + f.descent(t.bold)) * k +
                    f.lineHeight(t.bold) * k * static_cast<float>(lines - 1);
    const float x = t.align == engine::Text::Align::Left    ? it.rect.x
                    : t.align == engine::Text::Align::Right ? it.rect.x + it.rect.w - w
                                                            : it.rect.x + (it.rect.w - w) / 2;
    return {x, it.rect.y + (it.rect.h - h) / 2, w, h};
}

bool inside(const engine::Rect& in, const engine::Rect& out, float margin) {
    return in.x >= out.x + margin - 0.5f && in.y >= out.y + margin - 0.5f &&
           in.x + in.w <= out.x + out.w - margin + 0.5f &&
           in.y + in.h <= out.y + out.h - margin + 0.5f;
}

// Text a player can read whole: no word runs past its label, no button's caption is drawn
// over its icon, and none spills out of the panel it sits on (past its outline).
std::string textSpoilt(const std::vector<engine::UIItem>& items, std::size_t first) {
    std::ostringstream out;
    auto itemOf = [&](const engine::Object* o) -> const engine::UIItem* {
        for (const engine::UIItem& it : items)
            if (it.object == o) return &it;
        return nullptr;
    };
    for (std::size_t i = first; i < items.size(); ++i) {
        const engine::UIItem& it = items[i];
        auto* t = it.object->getComponent<engine::Text>();
        if (!t || !t->live() || t->text.empty() || underOverlay(*it.object)) continue;
        const engine::Rect ink = inkRect(*t, it);
        const std::string name = it.object->path() + " \"" + t->text + "\"";
        if (ink.w > it.rect.w + 0.5f)
            out << "\n  " << name << " is " << ink.w << " px wide in " << it.rect.w;
        for (const engine::UIItem& other : items) {
            auto* img = other.object->getComponent<engine::Image>();
            if (other.object != it.object && other.object->parent() == it.object->parent() &&
                it.object->parent()->getComponent<engine::Button>() && img && img->live() &&
                !img->icon.empty() && meets(ink, other.rect))
                out << "\n  " << name << " meets the icon " << other.object->path();
        }
        for (const engine::Object* p = it.object->parent(); p; p = p->parent()) {
            auto* img = p->getComponent<engine::Image>();
            if (!img || !img->live() || p->getComponent<engine::Button>()) continue;
            const engine::UIItem* panel = itemOf(p);
            if (panel && !inside(ink, panel->rect, img->outlineWidth * panel->scale))
                out << "\n  " << name << " spills out of " << p->path();
            break;
        }
    }
    return out.str();
}

// One action, one icon, wherever its button is (the garage's and the level's steering
// modes, a card's Levels and Menu): captioned buttons whose click calls the same operation
// wear the same icon. `seen` holds each operation's first icon and where it was.
struct IconOf {
    std::string icon, where;
};
void sameIconsForSameActions(const std::vector<engine::UIItem>& items, std::size_t first,
                             std::map<std::string, IconOf>& seen, std::set<std::string>& out) {
    for (std::size_t i = first; i < items.size(); ++i) {
        engine::Object& o = *items[i].object;
        auto* b = o.getComponent<engine::Button>();
        const engine::Object* iconObject = o.find("Icon");
        auto* img = iconObject ? iconObject->getComponent<engine::Image>() : nullptr;
        const bool captioned = o.find("Caption") || o.find("Label");  // not a bare X
        if (!b || !b->live() || !img || img->icon.empty() || !captioned || underOverlay(o))
            continue;
        for (const std::string& call : b->onClick) {  // "TARGET TYPE.OPERATION [ARG]"
            const std::size_t dot = call.find('.', call.find(' ') + 1);
            const std::string op = call.substr(dot + 1, call.find(' ', dot) - dot - 1);
            if (dot == std::string::npos || op == "playButtonClickSound") continue;
            auto [it, fresh] = seen.try_emplace(op, IconOf{img->icon, o.path()});
            if (!fresh && it->second.icon != img->icon)
                out.insert(o.path() + " (" + op + ") wears \"" + img->icon + "\", " +
                           it->second.where + " \"" + it->second.icon + "\"");
        }
    }
}

// Each layer of the interface, counted up by every screen-wide layer that takes presses (a
// dim): what a dialog shows over its dim may lie over what the dim covers, nothing else may.
// What an opaque screen (a loading screen) covers is not seen at all: layer -1.
std::vector<int> layersOf(const std::vector<engine::UIItem>& items, const Screen& s) {
    std::vector<int> layer(items.size());
    int n = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const engine::UIItem& it = items[i];
        auto* img = it.object->getComponent<engine::Image>();
        if (img && img->live() && img->raycastTarget && img->colour.a > 0.3f &&
            it.rect.w >= s.w - 1 && it.rect.h >= s.h - 1 && it.rect.x <= 1 && it.rect.y <= 1) {
            ++n;
            if (img->colour.a > 0.95f) std::fill(layer.begin(), layer.begin() + i, -1);
        }
        layer[i] = n;
    }
    return layer;
}

bool within(const engine::Object& o, const engine::Object& root) {
    for (const engine::Object* p = &o; p; p = p->parent())
        if (p == &root) return true;
    return false;
}

// What is drawn and seen: a label with text, an image or outline more than a faint glow, not a
// screen-wide layer.
bool drawn(const engine::UIItem& it, const Screen& s) {
    if (it.rect.w >= s.w - 1 && it.rect.h >= s.h - 1) return false;
    if (auto* t = it.object->getComponent<engine::Text>(); t && t->live() && !t->text.empty())
        return true;
    auto* img = it.object->getComponent<engine::Image>();
    return img && img->live() &&
           (img->colour.a > 0.1f || (img->outlineWidth > 0 && img->outline.a > 0.1f));
}

// An element moved out of a banner's way must not land on another one of its layer (the
// HUD's coin pill pushed onto the minimap): each KeepClear element that keeps clear of the
// others against every drawn element outside its own subtree and its parents. (One that
// does not, a card or a driving control, is alone in its place by design.)
std::string sitsOnAnother(const std::vector<engine::UIItem>& items, const Screen& s) {
    const std::vector<int> layer = layersOf(items, s);
    std::ostringstream out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const engine::UIItem& it = items[i];
        auto* keep = it.object->getComponent<engine::KeepClear>();
        if (!keep || !keep->live() || !keep->others || underOverlay(*it.object)) continue;
        for (std::size_t j = 0; j < items.size(); ++j) {
            const engine::UIItem& other = items[j];
            if (layer[i] < 0 || layer[j] != layer[i] || within(*other.object, *it.object) ||
                within(*it.object, *other.object) || underOverlay(*other.object) ||
                !drawn(other, s) || !meets(it.rect, other.rect))
                continue;
            out << "\n  " << it.object->path() << " meets " << other.object->path();
        }
    }
    return out.str();
}

// The main camera: the live camera that fills the screen, drawn first.
const engine::Camera* mainCamera(engine::Engine& engine) {
    const engine::Camera* best = nullptr;
    for (auto* c : engine.liveComponents<engine::Camera>())
        if (c->viewport == std::vector<float>{0, 0, 1, 1} && (!best || c->depth < best->depth))
            best = c;
    return best;
}

const engine::MeshData& meshOf(const std::string& name) {
    static std::map<std::string, engine::MeshData> made;  // made once for the run
    auto it = made.find(name);
    return it != made.end() ? it->second : made.emplace(name, engine::makeMesh(name)).first->second;
}

// Where a model shows on the screen: the box round each of its meshes' corners, as the main
// camera sees them (none behind it).
std::vector<engine::Rect> onScreen(engine::Engine& engine, const engine::Object& model,
                                   const Screen& s) {
    std::vector<engine::Rect> out;
    const engine::Camera* camera = mainCamera(engine);
    auto walk = [&](auto& self, const engine::Object& o) -> void {
        if (!o.activeInHierarchy()) return;
        if (auto* m = o.getComponent<engine::MeshRenderer>(); camera && m && m->live()) {
            float x0 = s.w, y0 = s.h, x1 = 0, y1 = 0;
            for (const engine::MeshVertex& v : meshOf(m->mesh).vertices) {
                const engine::Vec3 p =
                    camera->worldToScreen(o.transform().transformPoint(v.position), {s.w, s.h});
                if (p.z <= 0) continue;
                x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            }
            if (x1 > x0 && y1 > y0) out.push_back({x0, y0, x1 - x0, y1 - y0});
        }
        for (const auto& c : o.children())
            self(self, *c);
    };
    walk(walk, model);
    return out;
}

// The models a player looks at, which the interface keeps off while nothing dims them.
constexpr const char* kModels[] = {"/ShowTractor", "/GoalArrow"};

std::string coversAModel(engine::Engine& engine, const std::vector<engine::UIItem>& items,
                         const Screen& s) {
    std::ostringstream out;
    if (firstShown(items, s) > 0) return "";
    for (const char* path : kModels) {
        const engine::Object* model = engine.findPath(path);
        if (!model) continue;
        const std::vector<engine::Rect> seen = onScreen(engine, *model, s);
        for (const engine::UIItem& it : items)
            if (!underOverlay(*it.object) && readsOrPresses(*it.object) &&
                std::any_of(seen.begin(), seen.end(),
                            [&](const engine::Rect& r) { return meets(it.rect, r); }))
                out << "\n  " << it.object->path() << " covers " << path;
    }
    return out.str();
}

// A screen's title stands over the page it names, wherever the layout moved them: the level
// pages (the live children of "Pages") centred under the level selection's "Title".
std::string notLinedUp(const std::vector<engine::UIItem>& items) {
    const engine::UIItem* title = nullptr;
    for (const engine::UIItem& it : items)
        if (it.object->name() == "Title" && it.object->path().rfind("/Canvas/", 0) == 0 &&
            it.object->getComponent<engine::Text>())
            title = &it;
    std::ostringstream out;
    for (const engine::UIItem& it : items) {
        const engine::Object* p = it.object->parent();
        if (!title || !p || p->name() != "Pages") continue;
        const float off = it.rect.center().x - title->rect.center().x;
        if (std::abs(off) > 1)
            out << "\n  " << it.object->path() << " is " << off << " px off its title";
    }
    return out.str();
}

// Where each element stood, by path, to compare a later state with.
using Places = std::map<std::string, engine::Rect>;

std::string movedSince(const Places& before, const std::vector<engine::UIItem>& items) {
    std::ostringstream out;
    for (const engine::UIItem& it : items) {
        auto was = before.find(it.object->path());
        if (was == before.end() || underOverlay(*it.object)) continue;
        const engine::Rect& r = was->second;
        if (std::abs(r.x - it.rect.x) > 0.5f || std::abs(r.y - it.rect.y) > 0.5f ||
            std::abs(r.w - it.rect.w) > 0.5f || std::abs(r.h - it.rect.h) > 0.5f)
            out << "\n  " << it.object->path() << " moved from " << r.x << "," << r.y << " " << r.w
                << "x" << r.h << " to " << it.rect.x << "," << it.rect.y << " " << it.rect.w << "x"
                << it.rect.h;
    }
    return out.str();
}

class BannersClear : public testing::Test {
protected:
    BannersClear() {
        app::Options o;
        o.headless = true;
        o.dataDir = (std::filesystem::path(testing::TempDir()) / "banners_clear").string();
        o.freshData = true;
        o.contentDir = FT_CONTENT_DIR;
        session = std::make_unique<app::Session>(o);
        started = !session->start().has_value();
    }
    std::unique_ptr<app::Session> session;
    bool started = false;
};

TEST_F(BannersClear, NoControlOrReadoutMeetsABannerShownInItsState) {
    ASSERT_TRUE(started);
    engine::Engine& engine = session->engine();
    engine::ScenarioRunner runner(engine, session->files());
    app::addAdScenarioCommands(runner);
    std::map<std::string, IconOf> icons;
    std::map<std::string, std::map<std::string, Places>> places;  // by state, then screen
    std::set<std::string> iconClashes;
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        ASSERT_EQ(runner.runText(state.lines, state.name), 0);
        // The state as a player sees it once any full-screen ad is closed.
        if (sdk::AdPlatform::get().fullscreen() != sdk::FullscreenKind::None) {
            sdk::closeFullscreen();
            runner.frames(1);
        }
        std::vector<sdk::BannerState> shown;
        for (auto& b : sdk::AdPlatform::get().banners())
            if (b.visible) shown.push_back(b);
        // The manager's top banner is up from the main menu's start on, in every state.
        ASSERT_FALSE(shown.empty());
        for (const Screen& s : kScreens) {
            SCOPED_TRACE(s.name);
            engine.input().setScreenSize({s.w, s.h});
            engine.ui().setDensity(s.density);
            const auto& items = engine.ui().layout();
            std::ostringstream problems;
            int checked = 0;
            for (std::size_t i = firstShown(items, s); i < items.size(); ++i) {
                const engine::UIItem& it = items[i];
                if (underOverlay(*it.object) || !readsOrPresses(*it.object)) continue;
                ++checked;
                for (auto& b : shown)
                    if (meets(it.rect, bannerRect(b, s)))
                        problems << "\n  " << it.object->path() << " meets the "
                                 << sdk::positionName(b.position) << " banner";
            }
            EXPECT_GT(checked, 0);
            EXPECT_EQ(problems.str(), "");
            EXPECT_EQ(hintInTheWay(items, s), "");
            EXPECT_EQ(textSpoilt(items, firstShown(items, s)), "");
            sameIconsForSameActions(items, firstShown(items, s), icons, iconClashes);
            EXPECT_EQ(sitsOnAnother(items, s), "");
            EXPECT_EQ(coversAModel(engine, items, s), "");
            EXPECT_EQ(notLinedUp(items), "");
            if (state.sameAs) {
                EXPECT_EQ(movedSince(places[state.sameAs][s.name], items), "")
                    << "since " << state.sameAs;
            }
            Places& here = places[state.name][s.name];
            for (const engine::UIItem& it : items)
                here[it.object->path()] = it.rect;
            // Every state's buttons and text are checked at 844 x 390 too.
            if (std::string(s.name) == "phone 19.5:9") {
                EXPECT_EQ(smallOnAPhone(items, firstShown(items, s), s), "");
            }
        }
        engine.input().setScreenSize({1280, 720});
        engine.ui().setDensity(1);
    }
    EXPECT_THAT(iconClashes, testing::IsEmpty());
}

}  // namespace
