// The level trigger components: they clear or fail a level, pay coins, load the vehicle
// variants' cargo, show the rate-us panel and switch sparkles. Each reaches the level
// controller through play_scene_code::instance and skips the call when there is none.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/routine.h"

namespace engine {
class Text;
}

namespace game {

class play_scene_code;

// Level clear on a contact with the player's vehicle, with the full award.
class FinishPoint final : public engine::Component {
public:
    static void describe(engine::ComponentType<FinishPoint>&) {}

private:
    void onContactStart(const engine::ContactInfo& info) override;
};

// Level clear when the player's vehicle enters, with the full award.
class levelclear final : public engine::Component {
public:
    static void describe(engine::ComponentType<levelclear>&) {}

private:
    void onTriggerEnter(const engine::TriggerInfo& info) override;
};

// Sits on the vehicle: counts and removes the pickups it drives through; the 180th clears.
class ScoreScript final : public engine::Component {
public:
    static constexpr int kPickupsToClear = 180;

    engine::Text* MyScoreText = nullptr;
    int ScoreNum = 0;

    static void describe(engine::ComponentType<ScoreScript>& t);

private:
    void start() override;
    void onTriggerEnter(const engine::TriggerInfo& info) override;
};

// The castle: sparkles on entry, then 10.2 s later a clear that only unlocks.
class particle2 final : public engine::Component {
public:
    static constexpr float kDelay = 10.2f;

    engine::Object* castle = nullptr;
    engine::Object* sparkle = nullptr;

    static void describe(engine::ComponentType<particle2>& t);

private:
    void start() override;
    void onTriggerEnter(const engine::TriggerInfo& info) override;
    engine::Routine stopsparkles();
};

// Sparkles for 60.2 s when anything enters.
class particle final : public engine::Component {
public:
    static constexpr float kDelay = 60.2f;

    engine::Object* sparkle = nullptr;

    static void describe(engine::ComponentType<particle>& t);

private:
    void start() override;
    void onTriggerEnter(const engine::TriggerInfo& info) override;
    engine::Routine stopsparkles();
};

// Level failed when the player's vehicle enters.
class DeathPoint final : public engine::Component {
public:
    static void describe(engine::ComponentType<DeathPoint>&) {}

private:
    void onTriggerEnter(const engine::TriggerInfo& info) override;
};

// Level failed on a contact with the player's vehicle.
class death final : public engine::Component {
public:
    static void describe(engine::ComponentType<death>&) {}

private:
    void onContactStart(const engine::ContactInfo& info) override;
};

// Water: logs "aa gya", then the level fails.
class waterhit final : public engine::Component {
public:
    static void describe(engine::ComponentType<waterhit>&) {}

private:
    void onContactStart(const engine::ContactInfo& info) override;
};

// A signboard: touching it shows the rate-us panel.
class rateuslora final : public engine::Component {
public:
    static void describe(engine::ComponentType<rateuslora>&) {}

private:
    void onContactStart(const engine::ContactInfo& info) override;
};

// One ring of a chain: pays 10 coins, shows its yellow marker, the next ring, and hides the
// previous ring's marker. Arrays act only when they hold exactly one element.
class ring1 final : public engine::Component {
public:
    engine::Object* Yellow = nullptr;
    std::vector<engine::Object*> Next;
    std::vector<engine::Object*> previousYellow;

    static void describe(engine::ComponentType<ring1>& t);

private:
    void onTriggerEnter(const engine::TriggerInfo& info) override;
};

// A loading area: the loading tag of what enters ("change", "tractor1", "tractor2") picks the
// first, second or third vehicle variant's cargo operation.
class LoadingTrigger : public engine::Component {
public:
    using Operation = void (play_scene_code::*)();

protected:
    LoadingTrigger(Operation first, Operation second, Operation third)
        : operations_{first, second, third} {}

private:
    void onTriggerEnter(const engine::TriggerInfo& info) override;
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
