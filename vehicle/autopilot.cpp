/*
 * Turns a list of waypoints into a drive command on each fixed step while engaged. fixedUpdate
 * moves next_ past the waypoints already reached, steers at aimPoint, picks a target speed from
 * the distance left and bendAhead, and turns the speed error into throttle or brake. When the
 * vehicle does not move, a timer replaces that command with a spell of reversing. Commands reach
 * the vehicle through setDriver, and an empty driver withdraws them.
 */
#include "vehicle/autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "vehicle/vehicle.h"

namespace vehicle {

using engine::Vec3;

namespace {
Vec3 flat(Vec3 v) {
    v.y = 0;
    return v;
}
float flatDistance(const Vec3& a, const Vec3& b) {
    return glm::length(flat(b - a));
}
}  // namespace

void Autopilot::start() {
    if (!vehicle) vehicle = object().getComponent<Vehicle>();
    next_ = 0;
}

// next_ is kept, so the drive goes on from the waypoint it had got to and not from the first.
void Autopilot::Engage() {
    engaged = true;
    finished = false;
}

void Autopilot::Disengage() {
    engaged = false;
    if (vehicle) vehicle->setDriver(std::nullopt);
}

void Autopilot::onDisable() {
    if (vehicle && !vehicle->destroyed()) vehicle->setDriver(std::nullopt);
}

// Needs waypoints[next_] to be non-null, which fixedUpdate has made sure of. With lookAhead 8 and
// that waypoint 5 m away, 3 m are left, so on a following 10 m leg the result lies 3/10 along it.
// If the path ends sooner, its last point is returned.
Vec3 Autopilot::aimPoint(const Vec3& from) const {
    // Walk the path from the next waypoint until lookAhead metres are used up.
    Vec3 p = waypoints[static_cast<std::size_t>(next_)]->transform().position();
    float left = lookAhead - flatDistance(from, p);
    for (std::size_t i = static_cast<std::size_t>(next_) + 1; left > 0 && i < waypoints.size();
         ++i) {
        if (!waypoints[i]) break;
        Vec3 q = waypoints[i]->transform().position();
        float seg = flatDistance(p, q);
        if (seg >= left) return p + (q - p) * (left / std::max(seg, 1e-3f));
        left -= seg;
        p = q;
    }
    return p;
}

// Compares the leg into the next waypoint with the leg out of it: 0 is straight on, 90 a right
// angle. The first and last waypoints lack one of the legs and count as straight.
float Autopilot::bendAhead() const {
    std::size_t i = static_cast<std::size_t>(next_);
    if (i + 1 >= waypoints.size() || i == 0 || !waypoints[i - 1] || !waypoints[i + 1]) return 0;
    Vec3 a = flat(waypoints[i]->transform().position() - waypoints[i - 1]->transform().position());
    Vec3 b = flat(waypoints[i + 1]->transform().position() - waypoints[i]->transform().position());
    if (glm::length(a) < 1e-3f || glm::length(b) < 1e-3f) return 0;
    float c = glm::dot(glm::normalize(a), glm::normalize(b));
    // Rounding can push the dot product just past 1, where acos would give NaN.
    return glm::degrees(std::acos(std::clamp(c, -1.0f, 1.0f)));
}

void Autopilot::fixedUpdate() {
    if (!engaged || !vehicle || finished) return;
    if (waypoints.empty() || next_ >= static_cast<int>(waypoints.size())) return;
    const float dt = engine::Time::fixedDeltaTime;
    const Vec3 pos = vehicle->transform().position();

    // Passed: near it, or it fell behind us on the way to the one after it.
    while (next_ < static_cast<int>(waypoints.size())) {
        engine::Object* wp = waypoints[static_cast<std::size_t>(next_)];
        if (!wp) {
            ++next_;
            continue;
        }
        Vec3 w = wp->transform().position();
        bool last = next_ + 1 == static_cast<int>(waypoints.size());
        bool near = flatDistance(pos, w) < arriveRadius;
        bool behind = false;
        // Behind means past the line through the waypoint at right angles to the leg, so a
        // waypoint passed wider than arriveRadius does not pull the vehicle back. The last one has
        // to be reached.
        if (!last && next_ > 0 && waypoints[static_cast<std::size_t>(next_) - 1]) {
            Vec3 seg =
                flat(w - waypoints[static_cast<std::size_t>(next_) - 1]->transform().position());
            behind = glm::dot(seg, flat(pos - w)) > 0;
        }
        if (!near && !behind) break;
        if (last) {
            finished = true;
            vehicle->setDriver(DriveCommand{0, 0, 0, true});  // held by the handbrake
            engine::Log::write("Autopilot reached the last waypoint " + wp->name());
            return;
        }
        ++next_;
    }
    if (next_ >= static_cast<int>(waypoints.size())) return;

    DriveCommand cmd;
    const float v = vehicle->speedKmh() / 3.6f;
    const Vec3 aim = aimPoint(pos);
    Vec3 local = glm::inverse(vehicle->transform().rotation()) * (aim - pos);
    float angle = glm::degrees(std::atan2(local.x, local.z));  // + to the right
    // Steering is full once the aim is a whole lock angle off the nose; the floor of 5 avoids
    // dividing by zero.
    float lock = std::max(vehicle->steerAngle, 5.0f);
    cmd.steer = std::clamp(angle / lock, -1.0f, 1.0f);

    // Target speed: cruise, slower into bends, and able to stop at the end.
    float cruise = (cruiseSpeed > 0 ? cruiseSpeed : vehicle->maxSpeed * 0.9f) / 3.6f;
    float bend = bendAhead();
    float corner = cornerSpeed / 3.6f;
    // A cruise of 15 m/s and a corner speed of 5 give 10 for a 45 degree bend; past 90 degrees it
    // stays at 5.
    float cornerTarget = cruise - (cruise - corner) * std::clamp(bend / 90.0f, 0.0f, 1.0f);
    Vec3 w = waypoints[static_cast<std::size_t>(next_)]->transform().position();
    float toNext = flatDistance(pos, w);
    // From v^2 = u^2 + 2as: a corner target of 5 m/s, braking at 2.5 m/s^2 and 15 m to go allow
    // sqrt(25 + 75) = 10 m/s now.
    float target =
        std::min(cruise, std::sqrt(cornerTarget * cornerTarget + 2 * brakingDecel * toNext));
    if (next_ + 1 == static_cast<int>(waypoints.size()))
        target =
            std::min(target, std::sqrt(2 * brakingDecel * std::max(toNext - 1.0f, 0.0f)) + 1.0f);
    // Aiming well off the nose: slow down to turn on the spot.
    target *= 1.0f - 0.5f * std::clamp((std::abs(angle) - 25.0f) / 60.0f, 0.0f, 1.0f);

    // Up to 1 m/s too fast it coasts, which keeps throttle and brake from alternating around the
    // target.
    float err = target - v;
    if (err > 0)
        cmd.throttle = std::clamp(err * 0.8f + 0.3f, 0.0f, 1.0f);
    else if (err < -1.0f)
        cmd.brake = std::clamp(-err * 0.4f, 0.0f, 1.0f);

    // Stuck against something: back off with the wheels the other way, then try again.
    if (reverseTime_ > 0) {
        reverseTime_ -= dt;
        // Full brake is what makes a stopped vehicle reverse.
        cmd = DriveCommand{reverseSteer_, 0, 1, false};
    } else if (cmd.throttle > 0.5f && std::abs(v) < 0.4f) {
        // Counts time spent above half throttle at under 0.4 m/s. After 2.5 s the reversing is set
        // up for 1.8 s, with this step's steering mirrored and then held.
        stuckTime_ += dt;
        if (stuckTime_ > 2.5f) {
            stuckTime_ = 0;
            reverseTime_ = 1.8f;
            reverseSteer_ = -cmd.steer;
        }
    } else {
        stuckTime_ = 0;
    }
    vehicle->setDriver(cmd);
}

void Autopilot::describe(engine::ComponentType<Autopilot>& t) {
    t.field("vehicle", &Autopilot::vehicle)
        .field("waypoints", &Autopilot::waypoints)
        .field("lookAhead", &Autopilot::lookAhead)
        .field("cruiseSpeed", &Autopilot::cruiseSpeed)
        .field("cornerSpeed", &Autopilot::cornerSpeed)
        .field("arriveRadius", &Autopilot::arriveRadius)
        .field("brakingDecel", &Autopilot::brakingDecel)
        .field("engaged", &Autopilot::engaged)
        .field("finished", &Autopilot::finished)
        .operation("Engage", &Autopilot::Engage)
        .operation("Disengage", &Autopilot::Disengage);
}

}  // namespace vehicle
