/*
 * Keeps delayed calls, repeating calls and routines in one list and fires them by a clock that
 * only advance() moves. The three scheduling methods build an entry with a due time and a rising
 * sequence number; advance picks due entries one at a time and hands each to fire, which ends or
 * reschedules it. While firing_ is set, new entries go to added_ and cancelled ones are only
 * marked dead, so entries_ neither moves nor shrinks under the entry being run.
 */
#include "engine/core/scheduler.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/log.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/core/state_hash.h"

namespace engine {

void Scheduler::invoke(Component& owner, const std::string& operation, float delay) {
    Entry e;
    e.owner = &owner;
    e.operation = operation;
    // A negative delay counts as zero: the call is due at once but still waits for an advance to
    // fire it.
    e.due = now_ + std::max(0.0f, delay);
    e.seq = nextSeq_++;
    (firing_ ? added_ : entries_).push_back(std::move(e));
}

void Scheduler::invokeRepeating(Component& owner, const std::string& operation, float first,
                                float interval) {
    Entry e;
    e.owner = &owner;
    e.operation = operation;
    e.due = now_ + std::max(0.0f, first);
    // A zero interval would fire forever within one frame.
    e.interval = std::max(interval, 0.001f);
    e.seq = nextSeq_++;
    (firing_ ? added_ : entries_).push_back(std::move(e));
}

void Scheduler::startRoutine(Component& owner, Routine routine) {
    if (!routine.valid()) return;
    Entry e;
    e.owner = &owner;
    e.routine = std::move(routine);
    e.seq = nextSeq_++;
    // The routine runs to its first wait at once, as a started routine does.
    float wait = e.routine.resume();
    if (e.routine.done()) return;
    e.due = now_ + wait;
    (firing_ ? added_ : entries_).push_back(std::move(e));
}

void Scheduler::cancel(Component& owner, const std::string& operation) {
    auto match = [&](Entry& e) {
        // Routines have an empty operation, so even cancelling everything passes them by; drop is
        // what removes them.
        return e.owner == &owner && !e.operation.empty() &&
               (operation.empty() || e.operation == operation);
    };
    for (auto& e : entries_)
        if (match(e)) e.dead = true;
    for (auto& e : added_)
        if (match(e)) e.dead = true;
    if (!firing_) std::erase_if(entries_, [](const Entry& e) { return e.dead; });
}

// Must run before the component is freed, since fire and hashInto read the owner of live entries.
// A routine dropped while it is being fired keeps its frame until advance sweeps the list.
void Scheduler::drop(const Component& owner) {
    for (auto& e : entries_)
        if (e.owner == &owner) e.dead = true;
    for (auto& e : added_)
        if (e.owner == &owner) e.dead = true;
    if (!firing_) std::erase_if(entries_, [](const Entry& e) { return e.dead; });
}

void Scheduler::hashInto(StateHash& h) const {
    h.f64(now_);
    auto entry = [&h](const Entry& e) {
        if (e.dead) return;
        h.reference(&e.owner->object());
        h.text(e.owner->info().name);
        h.text(e.operation);
        h.f64(e.due);
        h.f32(e.interval);
    };
    for (auto& e : entries_)
        entry(e);
    for (auto& e : added_)
        entry(e);
}

std::size_t Scheduler::countFor(const Component& owner) const {
    std::size_t n = 0;
    for (auto& e : entries_)
        n += (e.owner == &owner && !e.dead) ? 1 : 0;
    for (auto& e : added_)
        n += (e.owner == &owner && !e.dead) ? 1 : 0;
    return n;
}

void Scheduler::fire(Entry& e) {
    if (!e.operation.empty()) {
        if (e.interval < 0) {
            e.dead = true;
        } else if (++e.firedThisAdvance < kMaxCatchUp) {
            // With interval 1, due 1 and a jump from 0 to 100, nine firings move due to 10 and the
            // tenth sets it to 101.
            e.due += e.interval;
        } else {
            // Caught up as far as it may: the rest it missed is dropped. At a clock so far on
            // that adding the interval changes nothing, `due` alone would never pass `now`;
            // the count keeps it from firing again in this advance either way.
            e.due = std::max(e.due, now_) + e.interval;
        }
        const OperationInfo* op = e.owner->info().operation(e.operation);
        if (!op) {
            Log::write("Trying to Invoke method: " + e.owner->info().name + "." + e.operation +
                       " couldn't be called.");
            e.dead = true;
            return;
        }
        op->call(*e.owner, {});
        return;
    }
    float wait = e.routine.resume();
    if (e.routine.done()) {
        e.dead = true;
        return;
    }
    // Counted from the old due time, so late frames do not add up: due 1.0, resumed at 1.3 with a
    // wait of 0.5, gives 1.5.
    e.due += wait;
    e.seq = nextSeq_++;  // a routine that waits nothing resumes on the next advance
}

void Scheduler::advance(float scaledSeconds) {
    if (scaledSeconds <= 0.0f && entries_.empty()) return;
    now_ += std::max(0.0f, scaledSeconds);
    // A resumed routine takes a new seq at or above this limit, so it steps at most once per
    // advance even if it is due again already.
    const std::uint64_t limit = nextSeq_;
    firing_ = true;
    for (;;) {
        Entry* next = nullptr;
        // Searched anew after each firing, because a call may cancel others and due times move;
        // ties go to the lower seq.
        for (auto& e : entries_) {
            if (e.dead || e.due > now_ || e.seq >= limit || e.firedThisAdvance >= kMaxCatchUp)
                continue;
            if (!next || e.due < next->due || (e.due == next->due && e.seq < next->seq)) next = &e;
        }
        if (!next) break;
        fire(*next);
    }
    firing_ = false;
    std::erase_if(entries_, [](const Entry& e) { return e.dead; });
    for (auto& e : entries_)
        e.firedThisAdvance = 0;
    for (auto& e : added_)
        if (!e.dead) entries_.push_back(std::move(e));
    added_.clear();
}

}  // namespace engine
