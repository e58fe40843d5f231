/*
 * Records the player's vehicle through a level and drives a pale copy of it along the best earlier
 * run. start finds the vehicle and loads that run; fixedUpdate then samples the vehicle and moves
 * the ghost by one shared step counter, which keeps the two runs on the same time line. update
 * watches the result cards, and on a clear it compares the times and writes the new run if it is
 * faster. The ghost drives only for the vehicle of the best run, but that run's time is the one to
 * beat with another vehicle too.
 */
#include "game/ghost_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "game/play_scene_code.h"
#include "vehicle/vehicle.h"

namespace game {

namespace {

const engine::Colour kGhostTint{0.75f, 0.88f, 1.0f, 1.0f};

std::string seconds(float s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f s", static_cast<double>(s));
    return buf;
}

// The path from `top` down to `o`, for finding its copy under the ghost.
std::string pathBelow(const engine::Object& top, const engine::Object* o) {
    // Built from the bottom up: a wheel "W" under "Axle" gives "/W", then "/Axle/W", and the
    // leading slash is cut at the end. A null `o`, or `top` itself, gives an empty path.
    std::string path;
    for (; o && o != &top; o = o->parent())
        path = "/" + o->name() + path;
    return path.empty() ? path : path.substr(1);
}

bool hasLooks(const engine::Object& o) {
    if (o.getComponent<engine::MeshRenderer>()) return true;
    return std::any_of(o.children().begin(), o.children().end(),
                       [](const auto& c) { return c->activeSelf() && hasLooks(*c); });
}

// The shown meshes of `from`'s subtree under `to`, pale and see-through, casting no shadow;
// nothing else is copied: no collider, body, tag or script.
void copyLooks(engine::Engine& e, const engine::Object& from, engine::Object& to, float opacity) {
    if (auto* m = from.getComponent<engine::MeshRenderer>()) {
        auto* g = to.addComponent<engine::MeshRenderer>();
        g->mesh = m->mesh;
        g->material = m->material == "water" ? "standard" : m->material;
        engine::Colour c = m->colour;
        // Each channel moves 40% of the way to the tint: a red of 0.25 becomes 0.25 + (0.75 -
        // 0.25) * 0.4 = 0.45. The smaller alpha wins, so a part already fainter than `opacity`
        // does not turn more solid.
        g->colour = {c.r + (kGhostTint.r - c.r) * 0.4f, c.g + (kGhostTint.g - c.g) * 0.4f,
                     c.b + (kGhostTint.b - c.b) * 0.4f, std::min(c.a, opacity)};
        g->castShadows = false;
        g->receiveShadows = false;
    }
    for (const auto& child : from.children()) {
        if (!child->activeSelf() || !hasLooks(*child)) continue;
        // An object without a mesh of its own is still copied when something below it has one, so
        // the local transforms add up as in the original. The name is kept because buildGhost
        // finds the wheels by path.
        engine::Object* copy = e.createObject(child->name(), &to);
        const engine::Transform& t = child->transform();
        copy->transform().setLocalPosition(t.localPosition());
        copy->transform().setLocalRotation(t.localRotation());
        copy->transform().setLocalScale(t.localScale());
        copyLooks(e, *child, *copy, opacity);
    }
}

}  // namespace

GhostShelf* GhostRun::where() {
    if (shelf) return shelf;
    const std::string& file = engine().store().file();
    if (file.empty()) return nullptr;  // a store in memory keeps no ghosts either
    // Made at the first need and kept, so reading the best run and writing a new one use the same
    // folder.
    if (!folder_)
        folder_ = std::make_unique<FolderShelf>(std::filesystem::path(file).parent_path().string());
    return folder_.get();
}

void GhostRun::start() {
    auto* c = play_scene_code::instance;
    // Without a chosen vehicle car_ stays null: nothing is recorded or driven, and update only
    // keeps the buttons right.
    if (!c || !c->chosenCar()) return;
    car_ = c->chosenCar();
    const auto it = std::find(c->cars.begin(), c->cars.end(), car_);
    const int vehicle = static_cast<int>(it - c->cars.begin());
    if (auto* v = car_->getComponent<vehicle::Vehicle>()) {
        // This order is also the order of the wheels in the file; changing it would swap the
        // wheels of ghosts already kept.
        engine::Object* wheels[4] = {v->wheelFrontLeft, v->wheelFrontRight, v->wheelRearLeft,
                                     v->wheelRearRight};
        std::copy(std::begin(wheels), std::end(wheels), carWheels_);
    }
    run_.level = engine().store().getInt(keys::levelNum);
    run_.vehicle = vehicle;
    readBest(run_.level, vehicle);
}

// A missing or refused file means no ghost, one log line, and a level played as ever.
void GhostRun::readBest(int level, int vehicle) {
    GhostShelf* s = where();
    if (!s) return;
    const std::string name = ghostFileName(level);
    std::string why;
    auto bytes = s->read(name, why);
    if (!bytes) {
        engine::log(why == "there is no such file"
                        ? "ghost: no best run of level " + std::to_string(level) + " kept yet"
                        : "ghost: " + name + " refused (" + why + "); no ghost this time");
        return;
    }
    best_ = decodeGhost(*bytes, why);
    // A file can carry another level's run under this level's name. Dropping it also frees cleared
    // from its time, so the next clear recorded here replaces it.
    if (best_ && best_->level != level) {
        why = "it is the ghost of level " + std::to_string(best_->level);
        best_.reset();
    }
    if (!best_) {
        engine::log("ghost: " + name + " refused (" + why + "); no ghost this time");
        return;
    }
    // best_ stays set even when the vehicle differs, because cleared still measures the new time
    // against it.
    racing_ = best_->vehicle == vehicle;
    if (!racing_)
        engine::log("ghost: the best run of level " + std::to_string(level) +
                    " was driven with vehicle " + std::to_string(best_->vehicle) +
                    "; no ghost for vehicle " + std::to_string(vehicle));
}

void GhostRun::fixedUpdate() {
    if (!car_) return;
    // Sample i must be taken at step 2 * i, as ghostPoseAt assumes, so the counter moves on only
    // after both calls. Once the level is over the ghost still drives on.
    if (!over_ && steps_ % kGhostStepsPerSample == 0) keepPose();
    if (racing_) driveGhost();
    ++steps_;
}

void GhostRun::keepPose() {
    // Past the limit the run goes on unsampled: 45590 samples take 4194280 of the 4194304 bytes,
    // and one more would not fit.
    if (runBytes_ + kGhostSampleBytes > kMaxGhostBytes) return;
    GhostPose p;
    const engine::Transform& t = car_->transform();
    p.position = t.position();
    p.rotation = t.rotation();
    // Taking the body's rotation out leaves only steer and spin, which driveGhost multiplies back
    // onto the ghost's body. Normalising keeps rounding drift within the unit length decodeGhost
    // insists on.
    const engine::Quat inv = glm::inverse(p.rotation);
    for (int i = 0; i < 4; ++i)
        p.wheels[i] = carWheels_[i] ? glm::normalize(inv * carWheels_[i]->transform().rotation())
                                    : engine::Quat{1, 0, 0, 0};
    run_.samples.push_back(p);
    runBytes_ += kGhostSampleBytes;
}

void GhostRun::driveGhost() {
    if (!ghost_) buildGhost();
    // racing_ is set only while best_ holds a record, so the dereference is sound here.
    const GhostPose p = ghostPoseAt(*best_, steps_);
    ghost_->transform().setPosition(p.position);
    ghost_->transform().setRotation(p.rotation);
    for (int i = 0; i < 4; ++i)
        if (ghostWheels_[i]) ghostWheels_[i]->transform().setRotation(p.rotation * p.wheels[i]);
}

// Made at the first step, when the level's set-up has dressed the vehicle (its implements).
void GhostRun::buildGhost() {
    ghost_ = engine().createObject("Ghost");
    ghost_->transform().setLocalScale(car_->transform().localScale());
    copyLooks(engine(), *car_, *ghost_, opacity);
    for (int i = 0; i < 4; ++i)
        if (carWheels_[i]) ghostWheels_[i] = ghost_->find(pathBelow(*car_, carWheels_[i]));
    // A hidden ghost is still moved every step, so turning it on in mid-level shows it where it
    // should be by then.
    ghost_->setActive(engine().store().getInt(keys::ghosts) == 0);
}

void GhostRun::update() {
    const bool on = engine().store().getInt(keys::ghosts) == 0;
    if (ghostOnButton) ghostOnButton->setActive(on);
    if (ghostOffButton) ghostOffButton->setActive(!on);
    if (ghost_) ghost_->setActive(on);
    auto* c = play_scene_code::instance;
    if (over_ || !c || !car_) return;
    if (c->LevelFailedPanel && c->LevelFailedPanel->activeSelf()) over_ = true;
    // over_ is set before the call and checked above, so a card that stays open is handled once.
    if (c->LevelClearPanel && c->LevelClearPanel->activeSelf()) {
        over_ = true;
        cleared();
    }
}

void GhostRun::cleared() {
    auto* c = play_scene_code::instance;
    const int level = run_.level;
    const float limit =
        level >= 0 && level < static_cast<int>(c->time.size()) ? c->time[level] : 0.0f;
    // With a limit of 120 and 45.5 seconds left, 74.5 were taken; against a best of 80 the ghost
    // is beaten by 5.50 s. A level without a limit gives zero or less, which is not kept.
    const float taken = limit - std::max(c->remainingtime, 0.0f);
    if (ghostText) {
        ghostText->text = "";
        if (racing_ && ghost_ && ghost_->activeSelf()) {
            const float ahead = best_->seconds - taken;
            ghostText->text = ahead > 0   ? "Ghost beaten by " + seconds(ahead)
                              : ahead < 0 ? "Ghost missed by " + seconds(-ahead)
                                          : "Level with the ghost";
        }
    }
    GhostShelf* s = where();
    // An equal time keeps the older run, since only a strictly faster one replaces it.
    if (!s || run_.samples.empty() || taken <= 0 || (best_ && taken >= best_->seconds)) return;
    run_.seconds = taken;
    const std::string name = ghostFileName(level);
    if (auto why = s->write(name, encodeGhost(run_)); !why.empty())
        engine::log("ghost: the best run of level " + std::to_string(level) +
                    " could not be kept: " + why);
    else
        engine::log("ghost: the best run of level " + std::to_string(level) + " kept, " +
                    seconds(taken));
}

// update reads the store every frame, so the buttons and the ghost follow without being told.
void GhostRun::GhostsOff() {
    engine().store().setInt(keys::ghosts, 1);
}

void GhostRun::GhostsOn() {
    engine().store().setInt(keys::ghosts, 0);
}

void GhostRun::describe(engine::ComponentType<GhostRun>& t) {
    t.field("ghostText", &GhostRun::ghostText)
        .field("ghostOnButton", &GhostRun::ghostOnButton)
        .field("ghostOffButton", &GhostRun::ghostOffButton)
        .field("opacity", &GhostRun::opacity)
        .operation("GhostsOff", &GhostRun::GhostsOff)
        .operation("GhostsOn", &GhostRun::GhostsOn);
}

}  // namespace game
