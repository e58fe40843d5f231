// Ours: the ghost of the level's best clear. While a level plays, the path of the player's
// vehicle is kept (ghost_file.h); a clear faster than the kept one replaces it in the data
// folder, beside the store. When the level is played again with the vehicle of that best run,
// a translucent copy of the vehicle's looks drives it alongside: no collider, no tag, no
// script, so it touches nothing and sets off no trigger. The cleared card says by how much
// the ghost was beaten or missed. "ghosts" 1 in the store hides it (the settings' button).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "game/ghost_file.h"

namespace engine {
class Text;
}

namespace game {

class GhostRun final : public engine::Component {
public:
    // Where ghosts are kept, when the app says (a replay's memory); null: the folder of the
    // store's file, and no ghosts at all for a store in memory only.
    static inline GhostShelf* shelf = nullptr;

    engine::Text* ghostText = nullptr;         // the cleared card's line
    engine::Object* ghostOnButton = nullptr;   // shown while ghosts are on; it turns them off
    engine::Object* ghostOffButton = nullptr;  // shown while they are off; it turns them on
    float opacity = 0.4f;

    void GhostsOff();
    void GhostsOn();

    // The ghost's object while one drives (null otherwise), and the best run it drives.
    engine::Object* ghost() const { return ghost_; }
    const std::optional<GhostRecord>& best() const { return best_; }

    static void describe(engine::ComponentType<GhostRun>& t);

private:
    void start() override;
    void fixedUpdate() override;
    void update() override;

    GhostShelf* where();
    void readBest(int level, int vehicle);
    void keepPose();
    void driveGhost();
    void buildGhost();
    void cleared();

    std::unique_ptr<FolderShelf> folder_;
    engine::Object* car_ = nullptr;
    engine::Object* carWheels_[4] = {};
    engine::Object* ghostWheels_[4] = {};
    engine::Object* ghost_ = nullptr;
    std::optional<GhostRecord> best_;
    bool racing_ = false;  // the best run was driven with this vehicle
    GhostRecord run_;
    std::size_t runBytes_ = 0;
    int steps_ = 0;
    bool over_ = false;  // cleared or failed: nothing more is kept
};

}  // namespace game
