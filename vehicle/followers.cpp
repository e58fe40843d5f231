/*
 * Keeps a chase camera, a minimap, a compass dial and a goal arrow in step with a target object.
 * The components share pickTarget for choosing whom to follow and setGoal for receiving the goal,
 * and the helpers at the top convert between headings in degrees, flat world directions and dial
 * positions. Compass works in update and the others in lateUpdate; a target or goal that is null
 * or destroyed is checked for there.
 */
#include "vehicle/followers.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"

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
    if (!cycleKey.empty() && engine().input().keyDown(cycleKey)) NextView();
    if (!usable(target)) return;
    const float dt = engine().time().deltaTime();
    const Vec3 tp = target->transform().position();
    const float targetYaw = headingOf(*target);
    const int v = std::clamp(view, 0, 2);
    const float dist = distances[v], height = heights[v];

    // Teleports (a level's start marker) snap instead of swooping across the map.
    if (!placed_ || glm::length(tp - lastTargetPos_) > 40.0f) {
        placed_ = true;
        // The yaw history is reset too, so that a jump is not read as a very fast turn that swings
        // the view.
        yaw_ = targetYaw;
        lastTargetYaw_ = targetYaw;
        yawRate_ = pan_ = 0;
        Vec3 pos = tp - flatDirection(yaw_) * dist + engine::kUp * height;
        transform().setPosition(pos);
    }
    lastTargetPos_ = tp;
    // With time stopped, the turn rate below would divide by zero. A snap made above has already
    // taken effect.
    if (dt <= 0) return;

    // Wrapping before the division makes a step from 179 to -179 count as 2 degrees and not as
    // -358.
    float turn = wrapDegrees(targetYaw - lastTargetYaw_) / dt;
    lastTargetYaw_ = targetYaw;
    yawRate_ += (turn - yawRate_) * blend(4.0f, dt);
    // pan_ turns the view into a bend without moving the camera: it enters the look point below
    // but not the position.
    pan_ += (std::clamp(yawRate_ * turnPan, -maxPan, maxPan) - pan_) * blend(2.5f, dt);
    yaw_ += wrapDegrees(targetYaw - yaw_) * blend(turnSpeed, dt);

    const Vec3 pivot = tp + engine::kUp * lookHeight;
    Vec3 desired = tp - flatDirection(yaw_) * dist + engine::kUp * height;
    Vec3 pos = engine::lerp(transform().position(), desired, blend(followSpeed, dt));
    // Never behind a wall: stop just short of the first thing between the target and us.
    if (auto* physics = engine().system<engine::PhysicsSystem>()) {
        Vec3 d = pos - pivot;
        float len = glm::length(d);
        if (len > 0.01f) {
            // The ray reaches 0.3 past the camera and a hit puts the camera 0.3 in front of the
            // obstacle, so one at 3 m leaves it at 2.7. The floor of 0.5 keeps it from ending up
            // on the pivot.
            auto hit = physics->raycast(pivot, d, len + 0.3f,
                                        static_cast<std::uint32_t>(collisionMask), false, target);
            if (hit) pos = pivot + d / len * std::max(hit->distance - 0.3f, 0.5f);
        }
    }
    transform().setPosition(pos);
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
        .field("cycleKey", &FollowCamera::cycleKey)
        .operation("NextView", &FollowCamera::NextView);
}

// ---- Minimap --------------------------------------------------------------------------------

bool coversPoint(const engine::Vec4& rect, const Vec3& point, float margin) {
    if (point.z <= 0) return false;  // behind the camera: not on the screen
    // rect holds x, y, width and height. With x 10, width 100 and a margin of 5, points from 5 to
    // 115 count as covered, edges included.
    return point.x >= rect.x - margin && point.x <= rect.x + rect.z + margin &&
           point.y >= rect.y - margin && point.y <= rect.y + rect.w + margin;
}

void Minimap::start() {
    target = pickTarget(engine(), targets, targetIndexKey, target);
    if (auto* cam = object().getComponent<engine::Camera>()) {
        cam->orthographic = true;
        cam->orthographicSize = size;
        // Remembered for keepGoalInSight, which moves the map aside and needs the way back.
        homeViewport_ = cam->viewport;
    }
}

// Moves the map to altViewport while the goal, as the view camera sees it, would lie under the
// map's home place. Does nothing unless both cameras exist and both viewports have four values.
void Minimap::keepGoalInSight() {
    auto* cam = object().getComponent<engine::Camera>();
    auto* eye = usable(view) ? view->getComponent<engine::Camera>() : nullptr;
    if (!cam || !eye || altViewport.size() != 4 || homeViewport_.size() != 4) return;
    bool goalShown = usable(goal) && goal->activeInHierarchy();
    bool wantAside = false;
    if (goalShown) {
        const engine::Vec2 screen = engine().input().screenSize();
        const auto& h = homeViewport_;
        // Viewports are fractions of the screen: 0.75 of a width of 1920 starts at 1440.
        const engine::Vec4 home(h[0] * screen.x, h[1] * screen.y, h[2] * screen.x, h[3] * screen.y);
        // The test uses the home place even while the map is aside. Testing the current place
        // would send the map back at once and make it flip to and fro.
        wantAside = coversPoint(home, eye->worldToScreen(goal->transform().position(), screen),
                                clearMargin);
    }
    if (wantAside != aside) {
        aside = wantAside;
        cam->viewport = aside ? altViewport : homeViewport_;
    }
    if (usable(frame) && frame->activeSelf() == aside) frame->setActive(!aside);
    if (usable(altFrame) && altFrame->activeSelf() != aside) altFrame->setActive(aside);
}

void Minimap::lateUpdate() {
    if (!usable(target)) return;
    const Vec3 tp = target->transform().position();
    // Yaw 0 keeps +z at the top of the map.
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
            // A goal too far off is drawn at the edge in its true direction: size 50 and edge 0.9
            // bring one 200 away in to 45.
            if (glm::length(d) > reach) d = glm::normalize(d) * reach;
            goalMarker->transform().setPosition({tp.x + d.x, tp.y + markerLift, tp.z + d.z});
        }
    }
    keepGoalInSight();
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
        .field("view", &Minimap::view)
        .field("altViewport", &Minimap::altViewport)
        .field("clearMargin", &Minimap::clearMargin)
        .field("frame", &Minimap::frame)
        .field("altFrame", &Minimap::altFrame);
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
    Vec3 pos = target->transform().position() + engine::kUp * height;
    transform().setPosition(pos);
    Vec3 d = goal->transform().position() - pos;
    // Dropping the height difference keeps the arrow level.
    d.y = 0;
    // Straight above or below the goal there is no direction to take, so the last rotation stays.
    if (glm::length(d) > 1e-3f) transform().setRotation(engine::lookRotation(glm::normalize(d)));
}

void GoalArrow::describe(engine::ComponentType<GoalArrow>& t) {
    t.field("targets", &GoalArrow::targets)
        .field("targetIndexKey", &GoalArrow::targetIndexKey)
        .field("target", &GoalArrow::target)
        .field("goal", &GoalArrow::goal)
        .field("height", &GoalArrow::height);
}

}  // namespace vehicle
