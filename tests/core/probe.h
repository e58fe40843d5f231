// A component that writes every hook it gets into a journal, for the lifecycle tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine.h"

namespace core_tests {

// The static inside an inline function is one object for the whole program, so every test file
// that includes this header shares the list. Nothing empties it automatically.
inline std::vector<std::string>& journal() {
    static std::vector<std::string> j;
    return j;
}

class Probe final : public engine::Component {
public:
    std::string label = "p";
    int counter = 0;
    engine::Object* other = nullptr;

    void Bump() { ++counter; }
    void Add(int n) { counter += n; }
    // The entry is written after the request returns, which shows that asking for a load does not
    // tear down the caller midway.
    void LoadSecond() {
        engine().scenes().loadScene(1);
        journal().push_back(label + ".after-load-request");
    }
    // Begins at once when started, then resumes after 0.5 s and again 0.25 s later, so it ends
    // about 0.75 scaled seconds in.
    engine::Routine waitTwice() {
        journal().push_back(label + ".routine-begin");
        co_await engine::WaitSeconds{0.5f};
        journal().push_back(label + ".routine-middle");
        co_await engine::WaitSeconds{0.25f};
        journal().push_back(label + ".routine-end");
    }

    // The operation names are the strings that tests hand to invoke(), so renaming one here breaks
    // those calls.
    static void describe(engine::ComponentType<Probe>& t) {
        t.field("label", &Probe::label)
            .field("counter", &Probe::counter)
            .field("other", &Probe::other)
            .operation("Bump", &Probe::Bump)
            .operation("Add", &Probe::Add)
            .operation("LoadSecond", &Probe::LoadSecond);
    }

private:
    void note(const char* hook) { journal().push_back(label + "." + hook); }
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void fixedUpdate() override { note("fixed"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("late"); }
    void onTriggerEnter(const engine::TriggerInfo& i) override {
        journal().push_back(label + ".trigger:" + i.other->name());
    }
    void onContactStart(const engine::ContactInfo& i) override {
        journal().push_back(label + ".contact:" + i.other->name());
    }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
};

// Runs again for each test that needs it, against the same global registry, so adding the same
// type twice must be harmless.
inline void registerProbe() {
    engine::Registry::global().add<Probe>("Probe");
}

}  // namespace core_tests
