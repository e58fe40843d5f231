#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/input/input.h"
#include "engine/ui/delayed_show.h"
#include "tests/support/engine_fixture.h"

namespace {

// A canvas with a button under an optional cover, built in code.
class Ui : public testing_support::EngineTest {
protected:
    // The cover fills the 1280 by 720 reference area and is created after the button, which puts
    // it on top once it is active. It starts inactive, so by default clicks reach the button.
    Ui() {
        canvas = engine.createObject("Canvas");
        canvas->addComponent<engine::Canvas>();
        button = element("Button", canvas, {640, 360}, {200, 80});
        button->addComponent<engine::Image>();
        target = engine.createObject("Target");
        target->setActive(false);
        auto* sw = engine.createObject("Switch")->addComponent<engine::ObjectSwitch>();
        sw->target = target;
        btn = button->addComponent<engine::Button>();
        // The handler is text: the path of an object, then the component and the method to call on
        // it.
        btn->onClick = {"/Switch ObjectSwitch.Toggle"};
        cover = element("Cover", canvas, {640, 360}, {1280, 720});
        cover->addComponent<engine::Image>();
        cover->setActive(false);
    }
    // Both anchors sit at the canvas origin, so position is a plain coordinate in reference units
    // and the size does not stretch with the parent.
    engine::Object* element(const char* name, engine::Object* parent, engine::Vec2 centre,
                            engine::Vec2 size) {
        auto* o = engine.createObject(name, parent);
        auto* r = o->addComponent<engine::UIRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->position = centre;
        r->size = size;
        return o;
    }
    // Press and release are both queued before the single frame, so one frame handles the whole
    // click.
    void click(engine::Vec2 at) {
        engine.input().pushPointer({engine::PointerEvent::Type::Down, at, 0});
        engine.input().pushPointer({engine::PointerEvent::Type::Up, at, 0});
        frames(1);
    }
    engine::Object *canvas, *button, *cover, *target;
    engine::Button* btn;
};

TEST_F(Ui, PressesReachOnlyShownUncoveredInteractableButtons) {
    struct Case {
        const char* what;
        bool covered, interactable, shown, clicks;
    } cases[] = {
        {"plain", false, true, true, true},
        {"covered", true, true, true, false},
        {"not interactable", false, false, true, false},
        {"hidden", false, true, false, false},
    };
    for (const Case& c : cases) {
        // The switch toggles, so a target left active by the previous case would turn a click into
        // a deactivation.
        target->setActive(false);
        cover->setActive(c.covered);
        btn->interactable = c.interactable;
        button->setActive(c.shown);
        // No frame runs after the changes above, so press has to judge cover, visibility and
        // interactability as they are now. It returns whether the click happened.
        EXPECT_EQ(engine.ui().press(*btn), c.clicks) << c.what;
        EXPECT_EQ(target->activeSelf(), c.clicks) << c.what;
    }
}

TEST_F(Ui, PointerClickNeedsPressAndReleaseOnTheSameButton) {
    click({640, 360});
    EXPECT_TRUE(target->activeSelf());
    // The target is active from the first click, so a wrongly counted click would switch it off.
    engine.input().pushPointer({engine::PointerEvent::Type::Down, {640, 360}, 0});
    engine.input().pushPointer({engine::PointerEvent::Type::Up, {10, 10}, 0});
    frames(1);
    EXPECT_TRUE(target->activeSelf()) << "released elsewhere: no click";
    click({10, 10});
    EXPECT_TRUE(target->activeSelf());
}

TEST_F(Ui, LayoutScalesTheReferenceToTheScreen) {
    // Twice the 1280 by 720 reference on both axes, so the factor is 2: the width goes from 200 to
    // 400 and the centre from 640 to 1280.
    engine.input().setScreenSize({2560, 1440});
    engine.ui().layout();
    const engine::UIItem* item = engine.ui().itemOf(*button);
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->rect.w, 400);
    EXPECT_FLOAT_EQ(item->rect.center().x, 1280);
    // Pointer positions are in screen pixels, so the button's centre is now at twice its reference
    // position.
    click({1280, 720});
    EXPECT_TRUE(target->activeSelf());
}

TEST_F(Ui, KeyboardFocusMovesWithTabAndReturnClicks) {
    engine.input().setKey("tab", true);
    frames(1);
    engine.input().setKey("tab", false);
    // Nothing had the focus before, so the first Tab lands on the only button there is.
    EXPECT_EQ(engine.ui().focus(), btn);
    engine.input().setKey("return", true);
    frames(1);
    engine.input().setKey("return", false);
    EXPECT_TRUE(target->activeSelf());
}

// While the input is held (a full-screen ad), the game sees a player who does nothing, the
// keyboard cannot reach its buttons, and a click reaches only the cover on top, which can
// still hold a button of its own.
TEST_F(Ui, HeldInputReachesOnlyTheLayerOnTop) {
    engine::Input& in = engine.input();
    in.setBlocked(true);
    in.setKey("escape", true);
    in.setKey("right", true);
    in.pushPointer({engine::PointerEvent::Type::Down, {10, 10}, 0});
    EXPECT_FALSE(in.key("right"));
    EXPECT_FALSE(in.keyDown("escape"));
    EXPECT_FALSE(in.anyKeyDown());
    EXPECT_EQ(in.axis("Horizontal"), 0.0f);
    // Held input reads as a device lying still, which is gravity alone and not a zero vector.
    EXPECT_EQ(in.acceleration(), (engine::Vec3{0, 0, -1}));
    EXPECT_TRUE(in.pointerEvents().empty());
    // The raw queries still see the key and the pointer event, so whatever sits on top can go on
    // reacting while the game is held.
    EXPECT_TRUE(in.rawKeyDown("escape"));
    EXPECT_EQ(in.rawPointerEvents().size(), 1u);
    frames(1);
    in.setKey("escape", false);
    in.setKey("right", false);

    // Tab and Return do not move or use the focus.
    in.setKey("tab", true);
    frames(1);
    in.setKey("tab", false);
    EXPECT_EQ(engine.ui().focus(), nullptr);

    // The game's button is under the cover; the cover's own button takes the click.
    auto* closer = element("Close", canvas, {1200, 40}, {60, 60});
    closer->addComponent<engine::Image>();
    auto* closeBtn = closer->addComponent<engine::Button>();
    closeBtn->onClick = {"/Switch ObjectSwitch.Toggle"};
    cover->setActive(true);
    // This point is the centre of the game's button, but the cover lies over it and takes the
    // click.
    click({640, 360});
    EXPECT_FALSE(target->activeSelf());
    click({1200, 40});
    EXPECT_TRUE(target->activeSelf());

    // The hold ends at once: the key pressed next is seen without running a frame.
    in.setBlocked(false);
    in.setKey("right", true);
    EXPECT_TRUE(in.key("right"));
    EXPECT_EQ(in.axis("Horizontal"), 1.0f);
}

// A switch with an action toggles once per press, however many frames its key is held.
TEST_F(Ui, ASwitchActionTogglesOncePerPress) {
    auto* sw = engine.findPath("/Switch")->getComponent<engine::ObjectSwitch>();
    sw->action = "free_look";  // F by default
    frames(1);
    engine.input().setKey("f", true);
    frames(3);
    EXPECT_TRUE(target->activeSelf());
    engine.input().setKey("f", false);
    frames(1);
    engine.input().setKey("f", true);
    frames(1);
    engine.input().setKey("f", false);
    EXPECT_FALSE(target->activeSelf());
    engine.input().setKey("g", true);
    frames(1);
    EXPECT_FALSE(target->activeSelf()) << "another key";
}

// Shift+Tab walks the focus back, with either shift key as the window names it; Tab alone
// walks on.
TEST_F(Ui, ShiftTabMovesTheFocusBackWithEitherShiftKey) {
    // With the fixture's button this makes three. With only two, a focus that wraps round would
    // reach the same button forwards and backwards, and the direction could not be told.
    for (auto [name, x] : {std::pair{"Second", 200.0f}, std::pair{"Third", 1000.0f}}) {
        auto* o = element(name, canvas, {x, 100}, {100, 50});
        o->addComponent<engine::Image>();
        o->addComponent<engine::Button>();
    }
    // Shift goes down before Tab and both are released before the second frame, so the next call
    // starts as a fresh press.
    auto tab = [&](const char* shift) {
        if (shift) engine.input().setKey(shift, true);
        engine.input().setKey("tab", true);
        frames(1);
        engine.input().setKey("tab", false);
        if (shift) engine.input().setKey(shift, false);
        frames(1);
        return engine.ui().focus();
    };
    // The first Tab takes the focus from nothing to a button and the next one moves it on; each
    // case below starts from that second button.
    const engine::Button* first = tab(nullptr);
    const engine::Button* second = tab(nullptr);
    ASSERT_NE(first, second);
    struct Case {
        const char* shift;
        bool back;
    } cases[] = {{"left shift", true}, {"right shift", true}, {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shift ? c.shift : "no shift");
        const engine::Button* moved = tab(c.shift);
        if (c.back)
            EXPECT_EQ(moved, first);
        else
            EXPECT_NE(moved, first);
        EXPECT_NE(moved, second);
        // Undoes the move: after a step back a plain Tab goes forward, and after a step forward
        // Shift+Tab goes back, so the next case starts from the same place.
        tab(c.back ? nullptr : "left shift");  // back to the second
        ASSERT_EQ(engine.ui().focus(), second);
    }
}

}  // namespace

// Elements that keep clear of the banners, on a canvas of their own.
class KeepClearLayout : public testing_support::EngineTest {
protected:
    KeepClearLayout() {
        canvas = engine.createObject("Clear");
        canvas->addComponent<engine::Canvas>();
    }
    engine::Object* keeper(const char* name, engine::Vec2 centre, engine::Vec2 size) {
        auto* o = engine.createObject(name, canvas);
        auto* r = o->addComponent<engine::UIRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->position = centre;
        r->size = size;
        o->addComponent<engine::Image>();
        o->addComponent<engine::KeepClear>();
        return o;
    }
    engine::Rect shown(const engine::Object* o) {
        engine.ui().layout();
        const engine::UIItem* it = engine.ui().itemOf(*o);
        return it ? it->rect : engine::Rect{};
    }
    engine::Object* canvas;
};

TEST_F(KeepClearLayout, MovesTheLeastWayOffTheBannersAtTheirSizeInDp) {
    struct Case {
        const char* what;
        engine::Vec2 screen;
        float density;
        engine::Rect expected;  // screen pixels
    } cases[] = {
        // 50 dp at 1 pixel a dp: 50 canvas units; 8 more kept between.
        {"desktop", {1280, 720}, 1, {540, 58, 200, 60}},
        // 150 pixels at 3 a dp, 92.3 units of a canvas scaled 1.625: the same element moves
        // further down.
        {"phone", {2532, 1170}, 3, {2532 / 2.0f - 162.5f, 150 + 13, 325, 97.5f}},
    };
    engine.ui().setKeepOut({{{0.5f, 0}, {320, 50}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.input().setScreenSize(c.screen);
        engine.ui().setDensity(c.density);
        auto* o =
            keeper("Timer", {c.screen.x / (2 * std::min(c.screen.x / 1280, c.screen.y / 720)), 40},
                   {200, 60});
        const engine::Rect r = shown(o);
        EXPECT_NEAR(r.x, c.expected.x, 0.5f);
        EXPECT_NEAR(r.y, c.expected.y, 0.5f);
        EXPECT_NEAR(r.w, c.expected.w, 0.5f);
        EXPECT_NEAR(r.h, c.expected.h, 0.5f);
        engine.destroy(o);
        frames(1);
    }
}

TEST_F(KeepClearLayout, ShrinksWithItsContentWhereNoPlaceFitsItWhole) {
    // A band 200 units tall between two banners; a 300 x 300 card fits it at 0.6.
    engine.ui().setKeepOut({{{0.5f, 0}, {1280, 260}}, {{0.5f, 1}, {1280, 260}}});
    auto* card = keeper("Card", {640, 360}, {300, 300});
    auto* label = engine.createObject("Label", card);
    label->addComponent<engine::UIRect>()->size = {100, 40};
    label->addComponent<engine::Text>()->text = "Go";
    const engine::Rect r = shown(card);
    EXPECT_NEAR(r.w, 180, 0.5f);
    EXPECT_GE(r.y, 268 - 0.5f);
    EXPECT_LE(r.y + r.h, 452 + 0.5f);
    const engine::UIItem* l = engine.ui().itemOf(*label);
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(l->rect.w, 60, 0.5f);
    EXPECT_NEAR(l->rect.center().x, r.center().x, 0.5f);
    EXPECT_NEAR(l->scale, 0.6f, 1e-3f) << "its text is drawn smaller too";

    // Below its smallest it stays where it was designed: nothing is hidden by moving it away.
    card->getComponent<engine::KeepClear>()->minScale = 0.8f;
    const engine::Rect stays = shown(card);
    EXPECT_FLOAT_EQ(stays.y, 210);
    EXPECT_FLOAT_EQ(stays.w, 300);
}

TEST_F(KeepClearLayout, AvoidsThePiecesBeforeItUnlessAScreenWideLayerCoversThem) {
    engine.ui().setKeepOut({{{0.5f, 0}, {320, 50}}});
    auto* timer = keeper("Timer", {640, 40}, {200, 60});
    auto* task = keeper("Task", {640, 100}, {600, 40});
    EXPECT_GE(shown(task).y, shown(timer).y + 60 + 8 - 0.5f) << "below the timer that moved";

    auto* alone = task->getComponent<engine::KeepClear>();
    alone->others = false;
    EXPECT_FLOAT_EQ(shown(task).y, 80) << "clear of the banner only";
    alone->others = true;

    // A dim over the screen between them: the task need not avoid what lies under it.
    auto* dim = engine.createObject("Dim", canvas);
    auto* dr = dim->addComponent<engine::UIRect>();
    dr->anchorMin = {0, 0};
    dr->anchorMax = {1, 1};
    dr->size = {0, 0};
    dim->addComponent<engine::Image>();
    task->setParent(dim);
    EXPECT_FLOAT_EQ(shown(task).y, 80);
}

// A screen whose banners come and go holds their slots (KeepOutArea) and stands as if they
// were up; what a dim covers holds still under it, keeping clear of the held slots only.
TEST_F(KeepClearLayout, HeldSlotsAndDimsKeepTheLayoutStill) {
    auto* slot = engine.createObject("Slot");
    auto* area = slot->addComponent<engine::KeepOutArea>();
    area->anchor = {0, 0};
    area->size = {320, 50};
    auto* coins = keeper("Coins", {120, 40}, {200, 60});
    EXPECT_FLOAT_EQ(shown(coins).y, 58) << "below the held slot, no banner shown";
    engine.ui().setKeepOut({{{0, 0}, {320, 50}}});
    EXPECT_FLOAT_EQ(shown(coins).y, 58) << "the banner in the slot moves nothing more";

    auto* pill = keeper("Pill", {740, 40}, {200, 60});
    engine.ui().setKeepOut({{{0.5f, 0}, {320, 50}}});
    EXPECT_FLOAT_EQ(shown(pill).y, 58) << "off a banner in no held slot";

    // A dim drawn after both: under it the pill stands where it was designed, the coins
    // still clear of the held slot.
    auto* dim = engine.createObject("Dim", canvas);
    auto* dr = dim->addComponent<engine::UIRect>();
    dr->anchorMin = {0, 0};
    dr->anchorMax = {1, 1};
    dr->size = {0, 0};
    dim->addComponent<engine::Image>()->colour = {0, 0, 0, 0.5f};
    EXPECT_FLOAT_EQ(shown(pill).y, 10);
    EXPECT_FLOAT_EQ(shown(coins).y, 58);
    auto* card = keeper("Card", {640, 40}, {200, 60});
    card->setParent(dim);
    EXPECT_FLOAT_EQ(shown(card).y, 58) << "what the dim shows still keeps off the banner";
    auto* dialog = keeper("Dialog", {120, 40}, {200, 60});
    dialog->setParent(dim);
    EXPECT_FLOAT_EQ(shown(dialog).y, 10) << "and not off a held slot with no banner in it";
    engine.destroy(slot);
    frames(1);
    EXPECT_FLOAT_EQ(shown(coins).y, 10) << "the slot goes with its scene";
}

// A centred group moved off a banner stands in the middle of the room left in its row, not
// against the banner (a level card with its title over it).
TEST_F(KeepClearLayout, ACentredGroupStandsInTheMiddleOfItsRoom) {
    engine.ui().setKeepOut({{{0, 1}, {300, 250}}});
    auto* side = keeper("Side", {1240, 400}, {80, 80});   // in the row, placed before the card
    auto* card = keeper("Card", {400, 400}, {600, 500});  // 100..700 meets the box, 0..300
    EXPECT_FLOAT_EQ(shown(card).x, 308) << "against the box";
    card->getComponent<engine::KeepClear>()->centred = true;
    EXPECT_FLOAT_EQ(shown(card).x, (308 + 1192 - 600) / 2.0f) << "between the box and the side";
    engine.destroy(side);
    frames(1);
    EXPECT_FLOAT_EQ(shown(card).x, (308 + 1272 - 600) / 2.0f) << "between the box and the edge";
    engine.ui().setKeepOut({});
    EXPECT_FLOAT_EQ(shown(card).x, 100) << "where it was designed while nothing is in the way";
}

TEST_F(KeepClearLayout, DensityCanvasesAreLaidOutInDp) {
    canvas->getComponent<engine::Canvas>()->densityUnits = true;
    engine.input().setScreenSize({2532, 1170});
    engine.ui().setDensity(3);
    auto* banner = keeper("Banner", {160, 25}, {320, 50});
    const engine::Rect r = shown(banner);
    EXPECT_FLOAT_EQ(r.w, 960);
    EXPECT_FLOAT_EQ(r.h, 150);
}

namespace {

// The back stack: the highest layer shown goes first, the latest shown among equals; a
// hidden panel is off the stack; an entry without calls takes back and does nothing; every
// way of going back (Escape, the pad's B, a press from the page) reaches the same top.
class Back : public testing_support::EngineTest {
protected:
    engine::Object* entry(const char* name, int layer, const std::string& call, bool shown = true) {
        auto* o = engine.createObject(name);
        o->setActive(shown);
        auto* b = o->addComponent<engine::BackAction>();
        b->layer = layer;
        if (!call.empty()) b->onBack = {call};
        return o;
    }
    // A hidden object that the screen's own back shows (or toggles).
    engine::Object* screenBack(const char* operation) {
        screenTarget = engine.createObject("ScreenTarget");
        screenTarget->setActive(false);
        engine.createObject("OpenScreen")->addComponent<engine::ObjectSwitch>()->target =
            screenTarget;
        return entry("Screen", 0, (std::string("/OpenScreen ObjectSwitch.") + operation).c_str());
    }
    void back(const char* how) {
        engine::Input& in = engine.input();
        if (std::string(how) == "escape") in.setKey("escape", true);
        if (std::string(how) == "pad") in.setPadButton("b", true);
        if (std::string(how) == "page") in.pressAction("back");
        frames(1);
        in.setKey("escape", false);
        in.setPadButton("b", false);
    }
    engine::Object* screenTarget = nullptr;
};

TEST_F(Back, TheTopEntryGoesFirstWhicheverWayBackComes) {
    screenBack("Show");
    engine::Object* upper = entry("Upper", 2, "");
    engine::Object* lower = entry("Lower", 1, "", false);
    for (auto* panel : {upper, lower}) {
        std::string name = "Close" + panel->name();
        engine.createObject(name)->addComponent<engine::ObjectSwitch>()->target = panel;
        panel->getComponent<engine::BackAction>()->onBack = {"/" + name + " ObjectSwitch.Hide"};
    }
    lower->setActive(true);  // shown after the upper one, but on a lower layer
    EXPECT_EQ(engine.ui().backStack().top()->object().name(), "Upper");
    back("escape");
    EXPECT_FALSE(upper->activeSelf());
    EXPECT_TRUE(lower->activeSelf());
    back("pad");
    EXPECT_FALSE(lower->activeSelf());
    EXPECT_FALSE(screenTarget->activeSelf());
    back("page");
    EXPECT_TRUE(screenTarget->activeSelf()) << "the screen's own back comes last";
    EXPECT_EQ(engine.ui().backStack().size(), 1u);
}

TEST_F(Back, AnEntryWithoutCallsTakesBackAndAHeldInputNone) {
    screenBack("Toggle");
    engine::Object* loading = entry("Loading", 10, "");
    back("escape");
    EXPECT_FALSE(screenTarget->activeSelf()) << "the loading screen took it";
    loading->setActive(false);
    engine.input().setBlocked(true);
    back("escape");
    EXPECT_FALSE(screenTarget->activeSelf()) << "a full-screen ad holds the input";
    engine.input().setBlocked(false);
    back("escape");
    EXPECT_TRUE(screenTarget->activeSelf());
}

// A panel's card comes a second after the panel, in real time (the panel stops the clock),
// while the dim darkens to its own colour; each showing waits again; a full-screen ad over the
// moment (the input held above the game) brings the card at once.
TEST_F(Ui, ADelayedCardComesAfterItsSecondAsTheDimDarkens) {
    auto* panel = element("Panel", canvas, {640, 360}, {1280, 720});
    auto* dim = panel->addComponent<engine::Image>();
    dim->colour = {0, 0, 0, 0.6f};
    auto* card = element("Card", panel, {640, 360}, {400, 300});
    panel->setActive(false);
    auto* show = panel->addComponent<engine::DelayedShow>();
    show->target = card;
    show->dim = dim;
    engine.time().setScale(0);
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE("showing " + std::to_string(showing + 1));
        panel->setActive(true);
        frames(1);
        EXPECT_FALSE(card->activeSelf());
        EXPECT_LT(dim->colour.a, 0.05f);
        frames(29);
        EXPECT_FALSE(card->activeSelf());
        EXPECT_NEAR(dim->colour.a, 0.3f, 0.02f);
        frames(32);
        EXPECT_TRUE(card->activeSelf());
        EXPECT_FLOAT_EQ(dim->colour.a, 0.6f);
        panel->setActive(false);
    }
    panel->setActive(true);
    frames(2);
    engine.input().setBlocked(true);
    frames(1);
    EXPECT_TRUE(card->activeSelf());
    EXPECT_FLOAT_EQ(dim->colour.a, 0.6f);
    // Hidden in the middle of its wait, the panel keeps its own dim.
    engine.input().setBlocked(false);
    panel->setActive(false);
    panel->setActive(true);
    frames(3);
    panel->setActive(false);
    EXPECT_FLOAT_EQ(dim->colour.a, 0.6f);
}

}  // namespace
