#include "game/level_events.h"

#include "game/level_results.h"
#include "game/level_route.h"

namespace game {

void reportLevelEvent(engine::Engine& e, const LevelEvent& event) {
    using K = LevelEvent::Kind;
    // A ring chain's first ring opens its route as a loading area does.
    if ((event.kind == K::Loaded || event.kind == K::RingPassed) && event.at)
        LevelRoute::loadingReached(e, *event.at);
    LevelResults::report(event);
}

}  // namespace game
