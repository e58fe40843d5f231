// Things that follow the player's vehicle: the chase camera, the minimap camera, the compass
// and the goal arrow. Each holds its own list of vehicles and, at start, takes the entry at the
// index stored under `targetIndexKey` (empty: keeps `target`, else the first entry).
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace engine {
class Engine;
}

namespace vehicle {

// The entry of `targets` at the stored index; `fallback`, else the first entry, when the key
// is empty or the index is outside the list.
engine::Object* pickTarget(engine::Engine& e, const std::vector<engine::Object*>& targets,
                           const std::string& key, engine::Object* fallback);

// Points every live minimap, compass and goal arrow at `goal` (null: none).
void setGoal(engine::Engine& e, engine::Object* goal);

// Heading of an object in degrees: 0 along +z, 90 along +x.
float headingOf(const engine::Object& o);

// A plant the follow camera keeps above rather than pulling in before: a standing cylinder of
// `radius` and `height` metres up from its object. Plants tall enough to meet the near view
// (sunflowers) stand by the dozen along a drive, and a camera that pulled in at each would
// jump in and out; rising over their heads keeps the view and never sits inside one. Vehicles
// drive through them, so they have no collider.
class SeeOver final : public engine::Component {
public:
    float radius = 1.0f;
    float height = 2.0f;
    // How high a camera at `eye` must be to keep `above` over the plant's head, when it is
    // within `around` of the plant's footprint; minus infinity when it is further off.
    float lowestEye(const engine::Vec3& eye, float around, float above) const;
    static void describe(engine::ComponentType<SeeOver>& t) {
        t.field("radius", &SeeOver::radius).field("height", &SeeOver::height);
    }
};

class FollowCamera final : public engine::Component {
public:
    std::vector<engine::Object*> targets;
    std::string targetIndexKey;
    engine::Object* target = nullptr;
    int view = 1;                               // 0 near, 1 standard, 2 far
    engine::Vec3 distances{5.5f, 8.0f, 13.0f};  // behind the target, per view
    engine::Vec3 heights{2.3f, 3.3f, 5.5f};     // above it, per view
    float lookHeight = 1.3f;
    float followSpeed = 6.0f;  // how fast the camera closes on its place (1/s)
    float turnSpeed = 3.0f;    // how fast it swings behind the target (1/s)
    float turnPan = 0.35f;     // degrees of pan into a turn per degree/s of turning
    float maxPan = 22.0f;
    int collisionMask = -1;  // layers that stop the camera
    // How far the camera keeps from anything solid: the near plane's corners (0.3 m ahead, 60
    // degrees high, up to 19.5:9 wide) lie within 0.42 m of the eye.
    float clearance = 0.45f;
    // Its Camera's fadeDistance is kept this far short of the look point, so scenery marked
    // to fade thins out between the lens and the vehicle but not beside the vehicle.
    float fadeShort = 1.0f;
    std::string cycleAction = "camera";  // an input action

    void setTarget(engine::Object* t);
    void NextView() { view = (view + 1) % 3; }

    static void describe(engine::ComponentType<FollowCamera>& t);

private:
    void start() override;
    void lateUpdate() override;
    // The lowest height at `eye` that keeps the clearance over every live SeeOver plant whose
    // footprint lies within `around` of it.
    float overPlants(const engine::Vec3& eye, float around);

    std::vector<engine::Component*> plants_;  // kept between frames: no allocation a frame
    bool placed_ = false;
    float yaw_ = 0;
    float lastTargetYaw_ = 0;
    float yawRate_ = 0;
    float pan_ = 0;
    engine::Vec3 lastTargetPos_{0, 0, 0};
};

class Minimap final : public engine::Component {
public:
    std::vector<engine::Object*> targets;
    std::string targetIndexKey;
    engine::Object* target = nullptr;
    engine::Object* playerArrow = nullptr;  // drawn above the vehicle, seen from the sky
    engine::Object* goalMarker = nullptr;
    engine::Object* goal = nullptr;
    float height = 150.0f;     // camera above the target
    float size = 45.0f;        // half the height of the view in metres
    float markerLift = 40.0f;  // markers above the ground, under the camera
    float edge = 0.85f;        // a far goal sits at this share of the view's half size
    bool rotateWithTarget = true;
    // The map's outline in the HUD: the map is drawn inside it, `frameInset` canvas units in
    // from its edge, wherever the layout puts it at this screen's size and shape. Without a
    // frame the camera keeps the viewport its scene gives it.
    engine::Object* frame = nullptr;
    float frameInset = 2.0f;

    void setGoal(engine::Object* g) { goal = g; }

    static void describe(engine::ComponentType<Minimap>& t);

private:
    void start() override;
    void lateUpdate() override;
    void fitToFrame();
};

// A UI dial: the north mark and the goal mark move round the ring as the vehicle turns.
class Compass final : public engine::Component {
public:
    std::vector<engine::Object*> targets;
    std::string targetIndexKey;
    engine::Object* target = nullptr;
    engine::Object* northMark = nullptr;  // UIRect children of the dial, centred on it
    engine::Object* goalMark = nullptr;
    engine::Object* goal = nullptr;
    float radius = 48.0f;  // canvas units

    void setGoal(engine::Object* g) { goal = g; }
    float heading() const { return heading_; }

    static void describe(engine::ComponentType<Compass>& t);

private:
    void start() override;
    void update() override;
    float heading_ = 0;
};

// A 3D arrow floating over the front of the vehicle, pointing at the goal; its children show
// only while there is one. Seen from the chase camera behind and a little above, a level arrow
// would be edge-on, so it leans its face back towards the camera by `lean` degrees.
class GoalArrow final : public engine::Component {
public:
    std::vector<engine::Object*> targets;
    std::string targetIndexKey;
    engine::Object* target = nullptr;
    engine::Object* goal = nullptr;
    float height = 3.4f;  // above the vehicle's origin
    float ahead = 0.0f;   // in front of it, along its heading
    float lean = 0.0f;

    void setGoal(engine::Object* g) { goal = g; }

    static void describe(engine::ComponentType<GoalArrow>& t);

private:
    void start() override;
    void lateUpdate() override;
};

}  // namespace vehicle
