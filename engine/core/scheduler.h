// Delayed calls, repeating calls and routines. Each belongs to a component and dies with it;
// all advance by scaled time, so none move while the time scale is 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/routine.h"

namespace engine {

class Component;
class StateHash;

class Scheduler {
public:
    void invoke(Component& owner, const std::string& operation, float delay);
    void invokeRepeating(Component& owner, const std::string& operation, float first,
                         float interval);
    void startRoutine(Component& owner, Routine routine);
    // Cancels the owner's delayed and repeating calls of `operation` (all of them if empty).
    void cancel(Component& owner, const std::string& operation);
    // Drops everything the component owns.
    void drop(const Component& owner);

    // Advances by scaled seconds and fires what falls due, earliest first; entries added while
    // firing wait for the next advance. A repeating call fires at most kMaxCatchUp times in
    // one advance: after a long stall (or a huge time scale) the repeats it missed beyond that
    // are dropped, and it goes on one interval after now.
    void advance(float scaledSeconds);

    static constexpr int kMaxCatchUp = 10;

    std::size_t size() const { return entries_.size(); }
    std::size_t countFor(const Component& owner) const;
    double now() const { return now_; }
    // The clock and every pending call (its owner's path and class, what and when), in the
    // order they were scheduled.
    void hashInto(StateHash& h) const;

private:
    struct Entry {
        Component* owner = nullptr;
        std::string operation;  // empty for routines
        Routine routine;
        double due = 0;
        float interval = -1;  // >= 0 repeats
        std::uint64_t seq = 0;
        int firedThisAdvance = 0;
        bool dead = false;
    };
    void fire(Entry& e);

    std::vector<Entry> entries_;
    std::vector<Entry> added_;  // scheduled while firing
    bool firing_ = false;
    double now_ = 0;
    std::uint64_t nextSeq_ = 0;
};

}  // namespace engine
