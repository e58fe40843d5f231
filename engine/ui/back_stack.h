// The one back stack: what Escape, the pad's B and a phone's or browser's back button undo.
//
// Screens and panels carry a BackAction. While its object is shown it is on the stack; back
// runs the calls of the top entry, which is the highest layer shown, the latest shown among
// equals. The screen's own back sits at layer 0 (leave the scene, pause the level); a panel
// above it closes itself (and so leaves the stack); an entry without calls (a loading screen)
// takes back and does nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace engine {

class BackAction final : public Component {
public:
    std::vector<std::string> onBack;  // "TARGET TYPE.OPERATION [ARG]", as a button's onClick
    int layer = 0;

    // Runs the calls now.
    void Back();
    std::string validate() const override;
    static void describe(ComponentType<BackAction>& t);

private:
    void onEnable() override;
    void onDisable() override;
};

class BackStack {
public:
    void push(BackAction& a);
    void remove(const BackAction& a);
    // The entry back would reach; null when nothing is shown that takes back.
    BackAction* top() const;
    // Back: the top entry's calls. False when the stack was empty.
    bool pop();
    std::size_t size() const { return entries_.size(); }

private:
    std::vector<BackAction*> entries_;  // in the order shown
};

}  // namespace engine
