// The level trigger components: they clear or fail a level, pay coins, load the vehicle
// variants' cargo, show the rate-us panel and switch sparkles. Each reaches the level
// controller through play_scene_code::instance and skips the call when there is none.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"
#include "game/level_events.h"

namespace engine {
class Text;
}

namespace game {

class play_scene_code;

// The shape every trigger component has: one reaction, to a body entering its volume or to the
// start of a contact, that says what it did. What it says is reported to the level's route and
// results (level_events.h), so no trigger reports by hand, and none can forget to.
class LevelTrigger : public engine::Component {
public:
    enum class Reacts { OnEntry, OnContact };

protected:
    explicit LevelTrigger(Reacts reacts) : reacts_(reacts) {}

    // The reaction to `other` (the entering object, or the other side of the contact).
    virtual LevelEvent react(engine::Object* other) = 0;
    // For what happens later than the reaction (a delayed clear).
    void report(const LevelEvent& event);

private:
    void onTriggerEnter(const engine::TriggerInfo& info) final;
    void onContactStart(const engine::ContactInfo& info) final;

    Reacts reacts_;
};

// Level clear on a contact with the player's vehicle, with the full award.
class FinishPoint final : public LevelTrigger {
public:
    FinishPoint() : LevelTrigger(Reacts::OnContact) {}
    static void describe(engine::ComponentType<FinishPoint>&) {}

private:
    LevelEvent react(engine::Object* other) override;
};

// Level clear when the player's vehicle enters, with the full award.
class levelclear final : public LevelTrigger {
public:
    levelclear() : LevelTrigger(Reacts::OnEntry) {}
    static void describe(engine::ComponentType<levelclear>&) {}

private:
    LevelEvent react(engine::Object* other) override;
};

// Sits on the vehicle: counts and removes the pickups it drives through; the 180th clears.
class ScoreScript final : public LevelTrigger {
public:
    static constexpr int kPickupsToClear = 180;

    ScoreScript() : LevelTrigger(Reacts::OnEntry) {}

    engine::Text* MyScoreText = nullptr;
    int ScoreNum = 0;

    static void describe(engine::ComponentType<ScoreScript>& t);

private:
    void start() override;
    LevelEvent react(engine::Object* other) override;
};

// The castle: sparkles on entry, then 10.2 s later a clear that only unlocks.
class particle2 final : public LevelTrigger {
public:
    static constexpr float kDelay = 10.2f;

    particle2() : LevelTrigger(Reacts::OnEntry) {}

    engine::Object* castle = nullptr;
    engine::Object* sparkle = nullptr;

    static void describe(engine::ComponentType<particle2>& t);

private:
    void start() override;
    LevelEvent react(engine::Object* other) override;
    engine::Routine stopsparkles();
};

// Sparkles for 60.2 s when anything enters.
class particle final : public LevelTrigger {
public:
    static constexpr float kDelay = 60.2f;

    particle() : LevelTrigger(Reacts::OnEntry) {}

    engine::Object* sparkle = nullptr;

    static void describe(engine::ComponentType<particle>& t);

private:
    void start() override;
    LevelEvent react(engine::Object* other) override;
    engine::Routine stopsparkles();
};

// Level failed when the player's vehicle enters.
class DeathPoint final : public LevelTrigger {
public:
    DeathPoint() : LevelTrigger(Reacts::OnEntry) {}
    static void describe(engine::ComponentType<DeathPoint>&) {}

private:
    LevelEvent react(engine::Object* other) override;
};

// Level failed on a contact with the player's vehicle.
class death final : public LevelTrigger {
public:
    death() : LevelTrigger(Reacts::OnContact) {}
    static void describe(engine::ComponentType<death>&) {}

private:
    LevelEvent react(engine::Object* other) override;
};

// Water: logs "aa gya", then the level fails.
class waterhit final : public LevelTrigger {
public:
    waterhit() : LevelTrigger(Reacts::OnContact) {}
    static void describe(engine::ComponentType<waterhit>&) {}

private:
    LevelEvent react(engine::Object* other) override;
};

// A signboard: touching it shows the rate-us panel.
class rateuslora final : public LevelTrigger {
public:
    rateuslora() : LevelTrigger(Reacts::OnContact) {}
    static void describe(engine::ComponentType<rateuslora>&) {}

private:
    LevelEvent react(engine::Object* other) override;
};

// One ring of a chain: pays 10 coins, shows its yellow marker, the next ring, and hides the
// previous ring's marker. Arrays act only when they hold exactly one element.
class ring1 final : public LevelTrigger {
public:
    ring1() : LevelTrigger(Reacts::OnEntry) {}

    engine::Object* Yellow = nullptr;
    std::vector<engine::Object*> Next;
    std::vector<engine::Object*> previousYellow;

    static void describe(engine::ComponentType<ring1>& t);

private:
    LevelEvent react(engine::Object* other) override;
};

// A loading area: the loading tag of what enters ("change", "tractor1", "tractor2") picks the
// first, second or third vehicle variant's cargo operation.
class LoadingTrigger : public LevelTrigger {
public:
    using Operation = void (play_scene_code::*)();

protected:
    LoadingTrigger(Operation first, Operation second, Operation third)
        : LevelTrigger(Reacts::OnEntry), operations_{first, second, third} {}

private:
    LevelEvent react(engine::Object* other) override;
    Operation operations_[3];
};

// The eight loading areas; their operations are set in the constructors.
class load final : public LoadingTrigger {
public:
    load();
    static void describe(engine::ComponentType<load>&) {}
};

class TriggerObjChange final : public LoadingTrigger {
public:
    TriggerObjChange();
    static void describe(engine::ComponentType<TriggerObjChange>&) {}
};

class TriggerBarrels final : public LoadingTrigger {
public:
    TriggerBarrels();
    static void describe(engine::ComponentType<TriggerBarrels>&) {}
};

class TriggerRocks final : public LoadingTrigger {
public:
    TriggerRocks();
    static void describe(engine::ComponentType<TriggerRocks>&) {}
};

class Triggeroils final : public LoadingTrigger {
public:
    Triggeroils();
    static void describe(engine::ComponentType<Triggeroils>&) {}
};

class TriggerWood final : public LoadingTrigger {
public:
    TriggerWood();
    static void describe(engine::ComponentType<TriggerWood>&) {}
};

class Triggerspice final : public LoadingTrigger {
public:
    Triggerspice();
    static void describe(engine::ComponentType<Triggerspice>&) {}
};

class Firewoods final : public LoadingTrigger {
public:
    Firewoods();
    static void describe(engine::ComponentType<Firewoods>&) {}
};

}  // namespace game
