#include "vehicle/followers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"

namespace vehicle {

using engine::Object;
using engine::Quat;
using engine::Vec3;

namespace {

// Yaw 0 points along +z and 90 along +x, which makes this the reverse of headingOf.
Vec3 flatDirection(float yawDeg) {
    float a = glm::radians(yawDeg);
    return {std::sin(a), 0, std::cos(a)};
}

// Brings an angle into the range from -180 up to, but not including, 180. 190 becomes 370, then
// 10, then -170. fmod keeps the sign of a negative input, so -190 becomes -10, is lifted to 350
// and ends as 170.
float wrapDegrees(float d) {
    d = std::fmod(d + 180.0f, 360.0f);
    if (d < 0) d += 360.0f;
    return d - 180.0f;
}

// What the camera's ball stops short of its first touch, so rounding never puts it inside.
constexpr float kClearanceSlack = 0.05f;
// How far before a tall plant the place the camera heads for starts to rise over it.
constexpr float kPlantLead = 1.0f;

// Frame-rate independent approach towards a target at `rate` per second.
float blend(float rate, float dt) {
    // The share of the remaining gap to close in this step: rate 5 over 0.1 s gives 0.39. Two half
    // steps close as much as one whole step, and the share does not pass 1, so a long frame cannot
    // overshoot.
    return 1.0f - std::exp(-rate * dt);
}

bool usable(const Object* o) {
    return o && !o->destroyed();
}

void placeOnDial(Object* mark, float degrees, float radius) {
    if (!mark) return;
    if (auto* r = mark->getComponent<engine::UIRect>()) {
        float a = glm::radians(degrees);
        r->position = {std::sin(a) * radius, -std::cos(a) * radius};
    }
}

// Switches the children and leaves the object itself alone, so a component on it can go on running
// and show them again.
void showChildren(Object& o, bool on) {
    for (auto& c : o.children())
        if (c->activeSelf() != on) c->setActive(on);
}

}  // namespace

// A stored index that names a filled slot wins, then the fallback, then the first entry, which may
// itself be null. The components here pass their own target as the fallback, so one that was set
// beforehand is kept unless the stored index overrides it.
Object* pickTarget(engine::Engine& e, const std::vector<Object*>& targets, const std::string& key,
                   Object* fallback) {
    if (!key.empty()) {
        int i = e.store().getInt(key);
        if (i >= 0 && i < static_cast<int>(targets.size()) && targets[static_cast<std::size_t>(i)])
            return targets[static_cast<std::size_t>(i)];
    }
    if (fallback) return fallback;
    return targets.empty() ? nullptr : targets.front();
}

// Reaches the components that are live at the time of the call; one that appears later is not told
// of this goal.
void setGoal(engine::Engine& e, Object* goal) {
    for (auto* m : e.liveComponents<Minimap>())
        m->setGoal(goal);
    for (auto* c : e.liveComponents<Compass>())
        c->setGoal(goal);
    for (auto* a : e.liveComponents<GoalArrow>())
        a->setGoal(goal);
}

float headingOf(const Object& o) {
    Vec3 f = o.transform().forward();
    return glm::degrees(std::atan2(f.x, f.z));
}

// ---- FollowCamera ---------------------------------------------------------------------------

float SeeOver::lowestEye(const Vec3& eye, float around, float above) const {
    const Vec3 at = transform().position();
    const float dx = eye.x - at.x, dz = eye.z - at.z;
    const float reach = radius + around;
    if (dx * dx + dz * dz >= reach * reach) return -std::numeric_limits<float>::infinity();
    return at.y + height + above;
}

float FollowCamera::overPlants(const Vec3& eye, float around) {
    engine().liveComponents(engine::componentInfo<SeeOver>(), plants_);
    float lowest = -std::numeric_limits<float>::infinity();
    for (engine::Component* c : plants_)
        lowest = std::max(lowest, static_cast<SeeOver*>(c)->lowestEye(eye, around, clearance));
    return lowest;
}

void FollowCamera::start() {
    target = pickTarget(engine(), targets, targetIndexKey, target);
}

// Clearing placed_ makes the next lateUpdate snap behind the new target instead of gliding over to
// it.
void FollowCamera::setTarget(Object* t) {
    target = t;
    placed_ = false;
}

void FollowCamera::lateUpdate() {
    if (!cycleAction.empty() && engine().input().actionDown(cycleAction)) NextView();
    if (!usable(target)) return;
    const float dt = engine().time().deltaTime();
    const Vec3 tp = target->transform().position();
    const float targetYaw = headingOf(*target);
    const int v = std::clamp(view, 0, 2);
    const float dist = distances[v], height = heights[v];

    // Teleports (a level's start marker) snap instead of swooping across the map.
    if (!placed_ || glm::length(tp - lastTargetPos_) > 40.0f) {
        placed_ = true;
        yaw_ = targetYaw;
        lastTargetYaw_ = targetYaw;
        yawRate_ = pan_ = 0;
        Vec3 pos = tp - flatDirection(yaw_) * dist + engine::kUp * height;
        transform().setPosition(pos);
    }
    lastTargetPos_ = tp;
    if (dt <= 0) return;

    float turn = wrapDegrees(targetYaw - lastTargetYaw_) / dt;
    lastTargetYaw_ = targetYaw;
    yawRate_ += (turn - yawRate_) * blend(4.0f, dt);
    pan_ += (std::clamp(yawRate_ * turnPan, -maxPan, maxPan) - pan_) * blend(2.5f, dt);
    yaw_ += wrapDegrees(targetYaw - yaw_) * blend(turnSpeed, dt);

    const Vec3 pivot = tp + engine::kUp * lookHeight;
    Vec3 desired = tp - flatDirection(yaw_) * dist + engine::kUp * height;
    // Over tall plants: the place it heads for rises a little before it reaches one, so it
    // climbs smoothly; the place it takes is never lower than the plant's head.
    desired.y = std::max(desired.y, overPlants(desired, clearance + kPlantLead));
    Vec3 pos = engine::lerp(transform().position(), desired, blend(followSpeed, dt));
    pos.y = std::max(pos.y, overPlants(pos, clearance));
    // Never inside or behind scenery: a ball as wide as the corners of the near plane, swept
    // from the look point out to the camera, stops short of whatever stands in between.
    if (auto* physics = engine().system<engine::PhysicsSystem>()) {
        const Vec3 d = pos - pivot;
        const float len = glm::length(d);
        if (len > 0.01f) {
            auto hit = physics->sphereCast(pivot, d, clearance, len,
                                           static_cast<std::uint32_t>(collisionMask), target);
            if (hit) pos = pivot + d / len * std::max(hit->distance - kClearanceSlack, 0.0f);
        }
    }
    // Pulled in before a wall, it may have come down into a plant's head.
    pos.y = std::max(pos.y, overPlants(pos, clearance));
    transform().setPosition(pos);
    if (auto* cam = object().getComponent<engine::Camera>())
        cam->fadeDistance = std::max(glm::length(pivot - pos) - fadeShort, 0.0f);
    Vec3 look = pivot + flatDirection(yaw_ + pan_) * 4.0f;
    Vec3 f = look - pos;
    if (glm::length(f) > 1e-3f) transform().setRotation(engine::lookRotation(glm::normalize(f)));
}

void FollowCamera::describe(engine::ComponentType<FollowCamera>& t) {
    t.field("targets", &FollowCamera::targets)
        .field("targetIndexKey", &FollowCamera::targetIndexKey)
        .field("target", &FollowCamera::target)
        .field("view", &FollowCamera::view)
        .field("distances", &FollowCamera::distances)
        .field("heights", &FollowCamera::heights)
        .field("lookHeight", &FollowCamera::lookHeight)
        .field("followSpeed", &FollowCamera::followSpeed)
        .field("turnSpeed", &FollowCamera::turnSpeed)
        .field("turnPan", &FollowCamera::turnPan)
        .field("maxPan", &FollowCamera::maxPan)
        .field("collisionMask", &FollowCamera::collisionMask)
        .field("clearance", &FollowCamera::clearance)
        .field("fadeShort", &FollowCamera::fadeShort)
        .field("cycleAction", &FollowCamera::cycleAction)
        .operation("NextView", &FollowCamera::NextView);
}

// ---- Minimap --------------------------------------------------------------------------------

void Minimap::start() {
    target = pickTarget(engine(), targets, targetIndexKey, target);
    if (auto* cam = object().getComponent<engine::Camera>()) {
        cam->orthographic = true;
        cam->orthographicSize = size;
    }
}

// The frame is laid out in canvas units scaled to the screen; the camera's viewport is a share
// of the screen. Taking the viewport from the frame's laid-out rectangle keeps the two together
// on a wide phone as on the 16:9 reference.
void Minimap::fitToFrame() {
    auto* cam = object().getComponent<engine::Camera>();
    if (!cam || !usable(frame)) return;
    // Laid out now, not as the last drawn frame left it: a window draws only changed frames
    // and a headless run none, and the viewport is part of the run's state either way.
    engine::UI& ui = engine().ui();
    ui.layout();
    const engine::UIItem* item = ui.itemOf(*frame);
    const engine::Vec2 screen = engine().input().screenSize();
    if (!item || screen.x <= 0 || screen.y <= 0) return;
    const float inset = frameInset * item->scale;
    const engine::Rect& r = item->rect;
    const float w = std::max(r.w - 2 * inset, 1.0f), h = std::max(r.h - 2 * inset, 1.0f);
    cam->viewport = {(r.x + inset) / screen.x, (r.y + inset) / screen.y, w / screen.x,
                     h / screen.y};
}

void Minimap::lateUpdate() {
    if (!usable(target)) return;
    const Vec3 tp = target->transform().position();
    const float yaw = rotateWithTarget ? headingOf(*target) : 0.0f;
    transform().setPosition(tp + engine::kUp * height);
    // Looking straight down with the vehicle's heading at the top of the view.
    transform().setRotation(engine::lookRotation(-engine::kUp, flatDirection(yaw)));
    if (playerArrow) {
        playerArrow->transform().setPosition({tp.x, tp.y + markerLift, tp.z});
        playerArrow->transform().setRotation(engine::angleAxis(headingOf(*target), engine::kUp));
    }
    if (goalMarker) {
        bool on = usable(goal) && goal->activeInHierarchy();
        if (goalMarker->activeSelf() != on) goalMarker->setActive(on);
        if (on) {
            Vec3 d = goal->transform().position() - tp;
            d.y = 0;
            float reach = size * edge;
            if (glm::length(d) > reach) d = glm::normalize(d) * reach;
            goalMarker->transform().setPosition({tp.x + d.x, tp.y + markerLift, tp.z + d.z});
        }
    }
    fitToFrame();
}

void Minimap::describe(engine::ComponentType<Minimap>& t) {
    t.field("targets", &Minimap::targets)
        .field("targetIndexKey", &Minimap::targetIndexKey)
        .field("target", &Minimap::target)
        .field("playerArrow", &Minimap::playerArrow)
        .field("goalMarker", &Minimap::goalMarker)
        .field("goal", &Minimap::goal)
        .field("height", &Minimap::height)
        .field("size", &Minimap::size)
        .field("markerLift", &Minimap::markerLift)
        .field("edge", &Minimap::edge)
        .field("rotateWithTarget", &Minimap::rotateWithTarget)
        .field("frame", &Minimap::frame)
        .field("frameInset", &Minimap::frameInset);
}

// ---- Compass --------------------------------------------------------------------------------

void Compass::start() {
    target = pickTarget(engine(), targets, targetIndexKey, target);
}

void Compass::update() {
    if (!usable(target)) return;
    heading_ = headingOf(*target);
    // The dial turns so that straight ahead is always at the top.
    placeOnDial(northMark, -heading_, radius);
    bool on = usable(goal) && goal->activeInHierarchy();
    if (goalMark) {
        if (goalMark->activeSelf() != on) goalMark->setActive(on);
        if (on) {
            Vec3 d = goal->transform().position() - target->transform().position();
            float bearing = glm::degrees(std::atan2(d.x, d.z));
            // Heading 170 and bearing -170 differ by -340, which wraps to 20, a little right of
            // the top.
            placeOnDial(goalMark, wrapDegrees(bearing - heading_), radius);
        }
    }
}

void Compass::describe(engine::ComponentType<Compass>& t) {
    t.field("targets", &Compass::targets)
        .field("targetIndexKey", &Compass::targetIndexKey)
        .field("target", &Compass::target)
        .field("northMark", &Compass::northMark)
        .field("goalMark", &Compass::goalMark)
        .field("goal", &Compass::goal)
        .field("radius", &Compass::radius);
}

// ---- GoalArrow ------------------------------------------------------------------------------

void GoalArrow::start() {
    target = pickTarget(engine(), targets, targetIndexKey, target);
}

void GoalArrow::lateUpdate() {
    bool on = usable(target) && usable(goal) && goal->activeInHierarchy();
    showChildren(object(), on);
    if (!on) return;
    const Vec3 heading = flatDirection(headingOf(*target));
    const Vec3 pos = target->transform().position() + engine::kUp * height + heading * ahead;
    transform().setPosition(pos);
    Vec3 d = goal->transform().position() - pos;
    d.y = 0;
    if (glm::length(d) < 1e-3f) return;
    // Turned to the goal, then leaned back about the vehicle's right-hand side, so the camera
    // behind it sees the arrow's face whichever way it points.
    const Vec3 right = glm::cross(engine::kUp, heading);
    transform().setRotation(engine::angleAxis(-lean, right) *
                            engine::lookRotation(glm::normalize(d)));
}

void GoalArrow::describe(engine::ComponentType<GoalArrow>& t) {
    t.field("targets", &GoalArrow::targets)
        .field("targetIndexKey", &GoalArrow::targetIndexKey)
        .field("target", &GoalArrow::target)
        .field("goal", &GoalArrow::goal)
        .field("height", &GoalArrow::height)
        .field("ahead", &GoalArrow::ahead)
        .field("lean", &GoalArrow::lean);
}

}  // namespace vehicle
