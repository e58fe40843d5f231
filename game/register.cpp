/*
 * Ties the trigger and level components to the engine by adding each class to the one global
 * registry under a string equal to its class name. The call only fills the registry and creates no
 * component.
 */
#include "game/register.h"

#include "engine/core/registry.h"
#include "game/field_work.h"
#include "game/game_in_canvas_script.h"
#include "game/ghost_run.h"
#include "game/level_looks.h"
#include "game/level_results.h"
#include "game/level_route.h"
#include "game/play_scene_code.h"
#include "game/triggers.h"

namespace game {

// The string and the template type on a line must name the same class, since nothing here compares
// them. A new component class of this kind needs its own line and its header included above.
void registerComponents() {
    auto& r = engine::Registry::global();
    r.add<play_scene_code>("play_scene_code");
    r.add<GameInCanvasScript>("GameInCanvasScript");
    r.add<LevelRoute>("LevelRoute");
    r.add<LevelResults>("LevelResults");
    r.add<GhostRun>("GhostRun");
    r.add<FeedbackText>("FeedbackText");
    r.add<FinishPoint>("FinishPoint");
    r.add<levelclear>("levelclear");
    r.add<ScoreScript>("ScoreScript");
    r.add<particle2>("particle2");
    r.add<DeathPoint>("DeathPoint");
    r.add<death>("death");
    r.add<waterhit>("waterhit");
    r.add<rateuslora>("rateuslora");
    r.add<FieldWork>("FieldWork");
    r.add<LevelLooks>("LevelLooks");
    r.add<ring1>("ring1");
    r.add<particle>("particle");
    r.add<load>("load");
    r.add<TriggerObjChange>("TriggerObjChange");
    r.add<TriggerBarrels>("TriggerBarrels");
    r.add<TriggerRocks>("TriggerRocks");
    r.add<Triggeroils>("Triggeroils");
    r.add<TriggerWood>("TriggerWood");
    r.add<Triggerspice>("Triggerspice");
    r.add<Firewoods>("Firewoods");
}

}  // namespace game
