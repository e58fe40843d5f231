/*
 * Runs the game's main loop and owns the objects it runs on, from creation and cloning to
 * teardown. Objects live in a tree under the active scene or the persistent one, while flat lists
 * beside the tree hold raw component pointers for the frame's passes. Destroying is a request:
 * destroy() marks and queues, and endOfFrame() runs the last hooks and takes objects out of their
 * tree. A pending scene load is carried out there too, after the destroy queues. Raw pointers must
 * leave the lists before the memory they point at goes, which fixes the order of most teardown
 * steps.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "engine/core/log.h"

namespace engine {

namespace {
Engine* current = nullptr;
// With a step of 0.02, a stall of 1.01 s runs five steps and leaves 0.91; the fmod in frame() then
// keeps 0.01 and drops the whole steps.
constexpr int kMaxFixedStepsPerFrame = 5;
}  // namespace

// Draws points from the cube around the sphere until one falls inside; about half of a uniform
// cube does, so two tries are typical. The braces fix the order of the three draws as x, y, z,
// which keeps a seeded run repeatable.
Vec3 Random::insideUnitSphere() {
    for (;;) {
        Vec3 p{range(-1, 1), range(-1, 1), range(-1, 1)};
        if (glm::dot(p, p) <= 1.0f) return p;
    }
}

// Hashes the generator's whole state as text, so two runs that have drawn a different number of
// values normally differ here even if nothing else does yet.
void Random::hashInto(StateHash& h) const {
    std::ostringstream state;
    state << gen_;
    h.text(state.str());
}

Engine::Engine() {
    if (current) throw std::logic_error("only one engine may run at a time");
    // Set before the services are made, so code they run while being built can already reach the
    // engine through get().
    current = this;
    auto store = makeStore();
    storeOwner_ = std::move(store.owner);
    store_ = store.service;
    auto input = makeInput();
    inputOwner_ = std::move(input.owner);
    input_ = input.service;
    auto platform = makePlatform();
    platformOwner_ = std::move(platform.owner);
    platform_ = platform.service;
    auto ui = makeUI(*this);
    uiOwner_ = std::move(ui.owner);
    ui_ = ui.service;
    // Components are live only in a loaded scene, and no load ever runs for the persistent one, so
    // it is marked here.
    scenes_.persistent().setLoaded(true);
}

// The active scene goes first, then the persistent objects. The component list is purged while the
// objects still exist, because the purge reads each component's flag. Systems outlast the objects
// since destroyNow() calls them, and `current` is cleared last so that onDestroy hooks can still
// use get().
Engine::~Engine() {
    unloadActive();
    auto roots = scenes_.persistent().takeRoots();
    for (auto& r : roots)
        destroyNow(*r);
    std::erase_if(components_, [](Component* c) { return c->destroyed(); });
    roots.clear();
    systems_.clear();
    current = nullptr;
}

Engine& Engine::get() {
    if (!current) throw std::logic_error("no engine is running");
    return *current;
}

Engine* Engine::tryGet() {
    return current;
}

// ---- objects -------------------------------------------------------------------------------

Object* Engine::place(std::unique_ptr<Object> o, Object* parent) {
    Object* raw = o.get();
    if (parent) {
        parent->adoptChild(std::move(o));
    } else {
        Scene& s = ensureActiveScene();
        s.addRoot(std::move(o));
        raw->attachTo(&s);
    }
    // Comes after the object has its parent or scene, because waking depends on where it hangs in
    // the hierarchy.
    raw->refreshActive();
    return raw;
}

Object* Engine::createObject(const std::string& name, Object* parent) {
    return place(std::make_unique<Object>(*this, name), parent);
}

Scene& Engine::ensureActiveScene() {
    if (!scenes_.active()) {
        // Tests and tools may build objects without loading a scene first.
        auto scene = std::make_unique<Scene>("Untitled", -1);
        // Index -1 lies outside the build list, and the loaded mark lets components built here go
        // live.
        scene->setLoaded(true);
        scenes_.swapActive(std::move(scene));
    }
    return *scenes_.active();
}

namespace {
// Copies the shape of a tree, parents before children, and leaves out what is already destroyed.
// Registered fields are not copied yet, since one may refer to an object further down that has no
// copy so far; `map` and `comps` record the pairs for that second pass.
std::unique_ptr<Object> cloneTree(Engine& engine, const Object& src,
                                  std::vector<std::pair<const Object*, Object*>>& map,
                                  std::vector<std::pair<const Component*, Component*>>& comps) {
    auto copy = std::make_unique<Object>(engine, src.name());
    copy->setTag(src.tag());
    copy->setActive(src.activeSelf());
    copy->transform().setLocalPosition(src.transform().localPosition());
    copy->transform().setLocalRotation(src.transform().localRotation());
    copy->transform().setLocalScale(src.transform().localScale());
    map.emplace_back(&src, copy.get());
    for (auto& c : src.components()) {
        if (c->destroyed()) continue;
        Component* nc = copy->addComponent(c->info());
        nc->setEnabled(c->enabled());
        comps.emplace_back(c.get(), nc);
    }
    for (auto& child : src.children()) {
        if (child->destroyed()) continue;
        copy->adoptChild(cloneTree(engine, *child, map, comps));
    }
    return copy;
}

// Redirects object references that point inside the cloned tree. If a car's field names its own
// wheel, the copy's field names the copied wheel; a reference to an object outside the tree stays
// as it is, as do null and all other kinds of value. Lists are handled item by item.
FieldValue remap(const FieldValue& v, const std::vector<std::pair<const Object*, Object*>>& map) {
    if (v.isArray) {
        std::vector<FieldValue> items;
        for (auto& e : v.array)
            items.push_back(remap(e, map));
        return FieldValue::list(std::move(items));
    }
    if (auto* o = std::get_if<Object*>(&v.scalar); o && *o) {
        for (auto& [from, to] : map)
            if (from == *o) return FieldValue::Scalar{to};
    }
    return v;
}
}  // namespace

// Fields are set once the whole copy exists and before place() activates it, so awake() finds them
// filled in and pointing at the copy's own objects.
Object* Engine::instantiate(const Object& original, Object* parent) {
    std::vector<std::pair<const Object*, Object*>> map;
    std::vector<std::pair<const Component*, Component*>> comps;
    auto copy = cloneTree(*this, original, map, comps);
    for (auto& [from, to] : comps)
        for (auto& f : from->info().fields)
            f.set(*to, remap(f.get(*from), map));
    return place(std::move(copy), parent);
}

// Only marks and queues; the hooks run in endOfFrame(). Null, an object already destroyed and a
// repeated request are harmless, as an object is queued once.
void Engine::destroy(Object* o) {
    if (!o || o->destroyed()) return;
    o->destroyRequested_ = true;
    if (std::find(toDestroy_.begin(), toDestroy_.end(), o) == toDestroy_.end())
        toDestroy_.push_back(o);
}

void Engine::destroy(Component* c) {
    if (!c || c->destroyed()) return;
    c->destroyRequested_ = true;
    if (std::find(componentsToDestroy_.begin(), componentsToDestroy_.end(), c) ==
        componentsToDestroy_.end())
        componentsToDestroy_.push_back(c);
}

void Engine::dontDestroyOnLoad(Object* o) {
    if (!o || o->outlivesLoads()) return;
    // Scenes hand over only roots, so a child is cut loose from its parent first and moves without
    // it.
    if (o->parent()) o->setParent(nullptr);
    Scene* from = o->scene();
    if (!from) return;
    // Ownership travels in `owned`: out of the old scene, into the persistent one. An empty result
    // means the scene did not hold the object as a root, and nothing more is changed.
    auto owned = from->removeRoot(o);
    if (!owned) return;
    o->setPersistent(true);
    scenes_.persistent().addRoot(std::move(owned));
    o->attachTo(&scenes_.persistent());
    o->refreshActive();
}

namespace {
// Depth first, first match wins: with roots A (child B) and B, a search for B returns A's child.
// An inactive object hides its whole subtree.
Object* findIn(const std::vector<std::unique_ptr<Object>>& list, const std::string& name) {
    for (auto& o : list) {
        if (!o->activeInHierarchy()) continue;
        if (o->name() == name) return o.get();
        if (Object* f = findIn(o->children(), name)) return f;
    }
    return nullptr;
}
}  // namespace

std::vector<Scene*> Engine::loadedScenes() {
    std::vector<Scene*> out;
    if (scenes_.active()) out.push_back(scenes_.active());
    out.push_back(&scenes_.persistent());
    return out;
}

Object* Engine::find(const std::string& name) const {
    if (auto* s = scenes_.active())
        if (Object* o = findIn(s->roots(), name)) return o;
    return findIn(const_cast<SceneManager&>(scenes_).persistent().roots(), name);
}

// For "/Car/Body/Wheel" the root name is "Car" and the tail "Body/Wheel"; "/Car" has an empty tail
// and gives the root itself. Unlike find(), it accepts inactive roots. Roots of the same name are
// tried in turn until one holds the tail.
Object* Engine::findPath(const std::string& path) const {
    if (path.empty() || path[0] != '/') return nullptr;
    std::string rest = path.substr(1);
    auto slash = rest.find('/');
    std::string root = rest.substr(0, slash);
    std::string tail = slash == std::string::npos ? "" : rest.substr(slash + 1);
    std::vector<const Scene*> scenes;
    if (scenes_.active()) scenes.push_back(scenes_.active());
    scenes.push_back(&const_cast<SceneManager&>(scenes_).persistent());
    for (const Scene* s : scenes)
        for (auto& r : s->roots()) {
            if (r->name() != root || r->destroyed()) continue;
            if (tail.empty()) return r.get();
            if (Object* o = r->find(tail)) return o;
        }
    return nullptr;
}

// ---- scenes --------------------------------------------------------------------------------

void Engine::loadSceneNow(int buildIndex) {
    const auto& list = scenes_.buildList();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(list.size()))
        throw std::out_of_range("no scene with build index " + std::to_string(buildIndex));
    if (!scenes_.loader()) throw std::logic_error("no scene loader is set");
    // Build the next scene whole before the current one goes: a bad file changes nothing.
    auto next = std::make_unique<Scene>(list[buildIndex].name, buildIndex);
    try {
        scenes_.loader()(*this, list[buildIndex], *next);
    } catch (...) {
        // The loader may have registered components already; they must leave the engine's lists
        // before `next` frees them as the exception passes on.
        discardScene(*next);
        throw;
    }
    // The old scene's onDisable and onDestroy hooks run here, before anything in the new scene is
    // woken below.
    unloadActive();
    Scene* scene = next.get();
    scenes_.swapActive(std::move(next));
    // Must precede the waking below, as live() is false in a scene that is not loaded.
    scene->setLoaded(true);
    // A root that wakes may leave the scene (marked to outlive loads): wake from a copy of
    // the list, so the root after it is not skipped.
    std::vector<Object*> roots;
    for (auto& r : scene->roots())
        roots.push_back(r.get());
    for (Object* r : roots)
        if (!r->destroyed()) r->refreshActive();
}

void Engine::unloadActive() {
    Scene* scene = scenes_.active();
    if (!scene) return;
    for (auto& r : scene->roots())
        destroyNow(*r);
    // All three lists hold raw pointers into the scene and are purged by reading the destroyed
    // flag, so this has to happen before swapActive() frees the memory. Entries for persistent
    // objects stay queued.
    std::erase_if(toDestroy_, [](Object* o) { return o->destroyed(); });
    std::erase_if(componentsToDestroy_, [](Component* c) { return c->destroyed(); });
    std::erase_if(components_, [](Component* c) { return c->destroyed(); });
    scenes_.swapActive(nullptr);  // frees the scene's objects
}

void Engine::discardScene(Scene& s) {
    for (auto& r : s.roots())
        destroyNow(*r);
    std::erase_if(components_, [](Component* c) { return c->destroyed(); });
}

// Runs a component's last hooks: onDisable only if onEnable ran, onDestroy only if it awoke. The
// scheduler is emptied after the hooks, so a call they schedule goes too. The id is removed last
// and still resolves inside the hooks. The memory stays with the object.
void Engine::forgetComponent(Component& c) {
    if (c.destroyed_) return;
    if (c.enabledHookRan_) {
        c.enabledHookRan_ = false;
        c.onDisable();
    }
    if (c.awoken_) c.onDestroy();
    scheduler_.drop(c);
    c.destroyed_ = true;
    componentIds_.remove(c.id_);
}

// Takes down an object's components, then its children, then tells the systems and the UI. Nothing
// is freed here; callers do that afterwards. The loops go by index because a hook may add to the
// lists being walked.
void Engine::destroyNow(Object& o) {
    if (o.destroyed()) return;
    for (std::size_t i = 0; i < o.components_.size(); ++i)
        forgetComponent(*o.components_[i]);
    for (std::size_t i = 0; i < o.children_.size(); ++i)
        destroyNow(*o.children_[i]);
    for (auto& s : systems_)
        s->forget(o);
    uiOwner_->forget(o);
    o.markDestroyed();
}

std::vector<Component*> Engine::liveComponents(const ComponentInfo& info) {
    std::vector<Component*> out;
    liveComponents(info, out);
    return out;
}

// Walks the hierarchy rather than components_, which lacks the classes that skip frame hooks. The
// result is in tree order, active scene first, and the caller's vector can be reused to save
// allocations.
void Engine::liveComponents(const ComponentInfo& info, std::vector<Component*>& out) {
    out.clear();
    auto walk = [&](auto& self, const std::vector<std::unique_ptr<Object>>& list) -> void {
        for (auto& o : list) {
            if (!o->activeInHierarchy()) continue;
            for (auto& c : o->components())
                if (c->live() && info.isInstance(*c)) out.push_back(c.get());
            self(self, o->children());
        }
    };
    if (Scene* s = scenes_.active()) walk(walk, s->roots());
    walk(walk, scenes_.persistent().roots());
}

// ---- physics events ------------------------------------------------------------------------

// Destruction waits for the end of the frame, but what a handler destroyed is gone for the
// game at once: a frame of several physics steps, or a body of several colliders, must not
// deliver it again (a pickup would be counted twice).
namespace {
// A null collider means none was named, and then only the object is checked.
bool takesPart(const Object& o, const Component* collider) {
    return !o.leaving() && !(collider && collider->leaving());
}
}  // namespace

void Engine::deliverTrigger(Object& trigger, Object& other, Component* triggerCollider,
                            Component* otherCollider) {
    if (!takesPart(trigger, triggerCollider) || !takesPart(other, otherCollider)) return;
    // By index, as a handler may add components and move the array. Each component's live() is
    // asked just before its call, so one that an earlier handler disabled hears nothing.
    for (std::size_t i = 0; i < trigger.components_.size(); ++i) {
        Component* c = trigger.components_[i].get();
        if (c->live()) c->onTriggerEnter({&other, otherCollider, other.id()});
    }
    for (std::size_t i = 0; i < other.components_.size(); ++i) {
        Component* c = other.components_[i].get();
        if (c->live()) c->onTriggerEnter({&trigger, triggerCollider, trigger.id()});
    }
}

namespace {
// The side of an ending pair as it is now: null when it went or no longer takes part.
Object* stillThere(Engine& e, ObjectId id, ComponentId collider) {
    // Works from ids because either side may have been freed since the pair began. An empty
    // collider id, as contact ends pass, skips the collider check.
    Object* o = e.object(id);
    Component* c = collider ? e.component(collider) : nullptr;
    if (!o || o->leaving() || !o->activeInHierarchy()) return nullptr;
    if (collider && (!c || !c->live())) return nullptr;
    return o;
}

template <class Hook>
void tellLive(Object* o, Hook&& hook) {
    if (!o) return;
    for (std::size_t i = 0; i < o->components().size(); ++i) {
        Component* c = o->components()[i].get();
        if (c->live()) hook(*c);
    }
}
}  // namespace

void Engine::deliverTriggerExit(ObjectId trigger, ObjectId other, ComponentId triggerCollider,
                                ComponentId otherCollider) {
    // Both sides are resolved before either is told, so the first side's handlers cannot change
    // what the second side hears. A side that is gone gets no call, but the survivor still
    // receives its id.
    Object* t = stillThere(*this, trigger, triggerCollider);
    Object* o = stillThere(*this, other, otherCollider);
    Component* tc = t ? component(triggerCollider) : nullptr;
    Component* oc = o ? component(otherCollider) : nullptr;
    tellLive(t, [&](Component& c) { c.onTriggerExit({o, oc, other}); });
    tellLive(o, [&](Component& c) { c.onTriggerExit({t, tc, trigger}); });
}

void Engine::deliverContactEnd(ObjectId a, ObjectId b) {
    Object* oa = stillThere(*this, a, {});
    Object* ob = stillThere(*this, b, {});
    tellLive(oa, [&](Component& c) { c.onContactEnd({ob, {}, b}); });
    tellLive(ob, [&](Component& c) { c.onContactEnd({oa, {}, a}); });
}

void Engine::deliverContact(Object& a, Object& b, const std::vector<ContactPoint>& points) {
    if (!takesPart(a, nullptr) || !takesPart(b, nullptr)) return;
    ContactInfo forA{&b, points, b.id()};
    for (std::size_t i = 0; i < a.components_.size(); ++i) {
        Component* c = a.components_[i].get();
        if (c->live()) c->onContactStart(forA);
    }
    ContactInfo forB{&a, points, a.id()};
    // The normals arrive as side A should see them; B gets them reversed, (0, 1, 0) becoming (0,
    // -1, 0), in its own copy of the points.
    for (auto& p : forB.points)
        p.normal = -p.normal;
    for (std::size_t i = 0; i < b.components_.size(); ++i) {
        Component* c = b.components_[i].get();
        if (c->live()) c->onContactStart(forB);
    }
}

// ---- the frame -----------------------------------------------------------------------------

void Engine::registerComponent(Component* c) {
    c->id_ = componentIds_.add(c);
    // The flag is read only here, so skipFrameHooks() has to be called in the constructor; later
    // it would change nothing. The component gets an id either way.
    if (c->frameHooks_) components_.push_back(c);
}

// awake() runs once in a component's life, even if it is disabled. It may destroy the component or
// switch its object off, and then onEnable is held back. The flags are set before the hooks, so a
// nested activation does not run them twice.
void Engine::componentActivated(Component& c) {
    if (!c.awoken_) {
        c.awoken_ = true;
        c.awake();
        if (c.destroyed_ || !c.object_->activeInHierarchy()) return;
    }
    if (c.enabled_ && !c.enabledHookRan_) {
        c.enabledHookRan_ = true;
        c.onEnable();
    }
}

void Engine::componentDeactivated(Component& c) {
    if (c.enabledHookRan_) {
        c.enabledHookRan_ = false;
        c.onDisable();
    }
}

template <class F>
void Engine::eachLive(F&& f) {
    // Hooks may create components, so the pass walks a copy and newcomers wait for a later one.
    // The copy is one shared member that keeps its capacity; passes must therefore not nest.
    snapshot_.assign(components_.begin(), components_.end());
    for (Component* c : snapshot_)
        if (c->live()) f(*c);
}

void Engine::setApplicationPaused(bool paused) {
    if (paused == applicationPaused_) return;
    applicationPaused_ = paused;
    eachLive([paused](Component& c) { c.onApplicationPause(paused); });
}

void Engine::runStarts() {
    snapshot_.assign(components_.begin(), components_.end());
    for (Component* c : snapshot_) {
        // A component that is not live yet keeps its start() for the first later pass that finds
        // it live.
        if (c->started_ || !c->live()) continue;
        c->started_ = true;
        c->start();
    }
}

void Engine::frame(float unscaledDelta) {
    inFrame_ = true;
    time_.beginFrame(unscaledDelta);

    // 1-2. Input, then work other threads posted.
    inputOwner_->beginFrame(unscaledDelta);
    uiOwner_->beginFrame(unscaledDelta);
    dispatcher_.runPending();

    // 3. Fixed steps of scaled time. Components that woke since the last frame start first,
    // so a scene's set-up runs before its first physics step.
    runStarts();
    // With a step of 0.02, a frame of 0.05 runs two steps and carries 0.01 over to the next frame.
    fixedAccumulator_ += time_.deltaTime();
    int steps = 0;
    // The small tolerance lets a sum that rounding left just short of a full step count as one.
    while (fixedAccumulator_ + 1e-6 >= Time::fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
        // Scripts go before the systems in each step, so forces or moves they set are there when
        // the systems step.
        eachLive([](Component& c) { c.fixedUpdate(); });
        for (auto& s : systems_)
            s->fixedStep(Time::fixedDeltaTime);
        fixedAccumulator_ -= Time::fixedDeltaTime;
        ++steps;
    }
    // A long stall does not make the game run in fast-forward afterwards.
    if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = std::fmod(fixedAccumulator_, 0.02);
    lastFixedSteps_ = steps;

    // 4. Start, then update.
    runStarts();
    eachLive([](Component& c) {
        // A component created by a start() just above is live but not started; it waits for the
        // next frame's starts.
        if (c.started_) c.update();
    });

    // 5. Delayed calls, repeats and routines.
    scheduler_.advance(time_.deltaTime());

    // 6. Late update, then drawing.
    eachLive([](Component& c) {
        if (c.started_) c.lateUpdate();
    });
    for (auto& s : systems_)
        s->lateFrame();
    if (draw_) draw_();

    // 7. End of frame.
    endOfFrame();
    inFrame_ = false;
}

void Engine::endOfFrame() {
    // By index, since an onDestroy hook may request more destruction and lengthen the list during
    // the loop.
    for (std::size_t i = 0; i < componentsToDestroy_.size(); ++i)
        forgetComponent(*componentsToDestroy_[i]);
    componentsToDestroy_.clear();
    for (std::size_t i = 0; i < toDestroy_.size(); ++i) {
        Object* o = toDestroy_[i];
        // If a parent and its child are both queued, parent first, the parent's turn has already
        // destroyed the child.
        if (o->destroyed()) continue;
        destroyNow(*o);
        std::unique_ptr<Object> owned;
        if (o->parent())
            owned = o->parent()->detachChild(o);
        else if (o->scene())
            owned = o->scene()->removeRoot(o);
        // The object has left the tree, and its scene takes over ownership instead of it being
        // freed on the spot.
        if (owned && o->scene()) o->scene()->bury(std::move(owned));
    }
    toDestroy_.clear();
    std::erase_if(components_, [](Component* c) { return c->destroyed(); });

    if (auto pending = scenes_.pendingLoad()) {
        // Cleared before loading: a refused load is not tried again each frame, and a load
        // requested while the new scene wakes is kept for the next frame's end.
        scenes_.clearPending();
        // A refused file changes nothing: the current scene goes on, and what this frame set
        // in the store is still written below.
        try {
            loadSceneNow(*pending);
        } catch (const std::exception& e) {
            Log::write(std::string("scene load refused, the current scene goes on: ") + e.what());
        }
    }
    storeOwner_->endFrame();
    for (auto& s : systems_)
        s->endFrame();
    inputOwner_->endFrame();
}

}  // namespace engine
