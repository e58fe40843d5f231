/*
 * Holds raw pointers to enabled BackActions, added on enable and taken out on disable, and passes
 * a back request to the entry on the highest layer.
 */
#include "engine/ui/back_stack.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace engine {

void BackAction::Back() {
    runCalls(*this, onBack, "back");
}

std::string BackAction::validate() const {
    return validateCalls(onBack);
}

void BackAction::onEnable() {
    engine().ui().backStack().push(*this);
}

void BackAction::onDisable() {
    engine().ui().backStack().remove(*this);
}

void BackAction::describe(ComponentType<BackAction>& t) {
    t.field("onBack", &BackAction::onBack)
        .field("layer", &BackAction::layer)
        .operation("Back", &BackAction::Back);
}

// Removing first keeps an action listed once; pushing it again makes it the newest.
void BackStack::push(BackAction& a) {
    remove(a);
    entries_.push_back(&a);
}

void BackStack::remove(const BackAction& a) {
    std::erase(entries_, &a);
}

BackAction* BackStack::top() const {
    BackAction* best = nullptr;
    // `>=` lets the later entry win a tie: layers 0, 1, 1 give the third.
    for (BackAction* a : entries_)
        if (!best || a->layer >= best->layer) best = a;
    return best;
}

bool BackStack::pop() {
    BackAction* a = top();
    if (!a) return false;
    a->Back();
    return true;
}

}  // namespace engine
