// The raycast vehicle under WheeledBody: wheels set up, driven and read back each step.
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "engine/physics/physics_world.h"

namespace engine {

// Wheel rays hit solid things other than the vehicle itself; never trigger volumes.
class PhysicsSystem::Impl::WheelRaycaster final : public btVehicleRaycaster {
public:
    // `self` is only compared by address. Raycaster and rigid body belong to the same Body, and
    // attachVehicle makes a new raycaster along with each vehicle.
    WheelRaycaster(btDynamicsWorld& w, const btCollisionObject* self) : world_(w), self_(self) {}
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Closest final : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* self;
            Closest(const btVector3& a, const btVector3& b, const btCollisionObject* s)
                : ClosestRayResultCallback(a, b), self(s) {}
            bool needsCollision(btBroadphaseProxy* p) const override {
                auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
                // Wheel rays start at the chassis, which they would otherwise hit before the
                // ground.
                if (o == self) return false;
                if (o->getUserIndex() != kBodyTag && o->getUserIndex() != kBatchTag) return false;
                // A batch has no tree until something comes near it, and a wheel's ray may be the
                // first thing to do so.
                needTree(o);
                return ClosestRayResultCallback::needsCollision(p);
            }
        } cb(from, to, self_);
        world_.rayTest(from, to, cb);
        // Null tells Bullet's vehicle that this wheel is in the air.
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }

private:
    btDynamicsWorld& world_;
    const btCollisionObject* self_;
};

// Builds the vehicle anew from the setups, both the first time and after a change. Bodies that are
// not dynamic get none, so callers must check `b.vehicle`.
void PhysicsSystem::Impl::attachVehicle(Body& b, WheeledBody& w) {
    if (!b.rigid || !b.dynamic) return;
    // The world keeps a plain pointer to the action, so the old vehicle has to leave it before the
    // assignment below destroys it.
    if (b.vehicle) world.removeAction(b.vehicle.get());
    b.wheeled = &w;
    // A chassis that fell asleep would not answer its engine, so sleeping is turned off for it.
    b.rigid->setActivationState(DISABLE_DEACTIVATION);
    b.raycaster = std::make_unique<WheelRaycaster>(world, b.rigid.get());
    btRaycastVehicle::btVehicleTuning tuning;
    b.vehicle = std::make_unique<btRaycastVehicle>(tuning, b.rigid.get(), b.raycaster.get());
    // Axis indices for right, up and forward: x, y and z.
    b.vehicle->setCoordinateSystem(0, 1, 2);
    // Wheels are added in setup order, so Bullet's wheel index is also the index into setups_,
    // controls_ and states_.
    for (const WheelSetup& s : w.setups_)
        addBulletWheel(b, s, tuning);
    world.addAction(b.vehicle.get());
    w.setupChanged_ = false;
}

void PhysicsSystem::Impl::addBulletWheel(Body& b, const WheelSetup& s,
                                         btRaycastVehicle::btVehicleTuning& tuning) {
    tuning.m_suspensionStiffness = s.stiffness;
    tuning.m_suspensionCompression = s.compressionDamping;
    tuning.m_suspensionDamping = s.relaxationDamping;
    // Bullet wants the travel in centimetres: 0.3 becomes 30.
    tuning.m_maxSuspensionTravelCm = s.suspensionTravel * 100.0f;
    tuning.m_frictionSlip = s.frictionSlip;
    tuning.m_maxSuspensionForce = s.maxSuspensionForce;
    // Bullet's chassis frame is at the centre of mass, so a wheel at height 0.3 with the centre at
    // 0.5 is attached at -0.2. The suspension points down, and the axle is -x.
    btWheelInfo& wi = b.vehicle->addWheel(bt(s.position - b.com), {0, -1, 0}, {-1, 0, 0},
                                          s.suspensionRest, s.radius, tuning, s.front);
    // Not part of the tuning, so it is set on the wheel once it exists.
    wi.m_rollInfluence = s.rollInfluence;
}

// Any changed setup replaces the whole vehicle, so all wheels start over with no spin. A pointer
// to the old vehicle is dead after this call.
void PhysicsSystem::Impl::refreshWheels(Body& b) {
    WheeledBody& w = *b.wheeled;
    if (w.setupChanged_) {
        attachVehicle(b, w);
        return;
    }
}

void PhysicsSystem::Impl::applyControls(Body& b, float dt) {
    WheeledBody& w = *b.wheeled;
    refreshWheels(b);
    // Runs after refreshWheels, so newly added wheels are driven in this very step. Controls stay
    // in force until a script sets them again.
    for (int i = 0; i < b.vehicle->getNumWheels() && i < w.wheelCount(); ++i) {
        const auto& c = w.controls_[static_cast<std::size_t>(i)];
        b.vehicle->applyEngineForce(c.engine, i);
        // A brake of 3000 at a dt of 0.02 goes in as 60.
        b.vehicle->setBrake(c.brake * dt, i);  // Bullet takes an impulse per step
        b.vehicle->setSteeringValue(glm::radians(c.steer), i);
    }
}

void PhysicsSystem::Impl::readWheels(Body& b) {
    WheeledBody& w = *b.wheeled;
    w.states_.resize(w.setups_.size());
    // A wheel added since the vehicle was last built has a state but no Bullet wheel yet; the
    // double bound leaves that state at its defaults.
    for (int i = 0; i < b.vehicle->getNumWheels() && i < w.wheelCount(); ++i) {
        btWheelInfo& wi = b.vehicle->getWheelInfo(i);
        WheelState& s = w.states_[static_cast<std::size_t>(i)];
        // The contact first: updating the wheel's transform clears it.
        s.grounded = wi.m_raycastInfo.m_isInContact;
        s.contactPoint = gl(wi.m_raycastInfo.m_contactPointWS);
        s.contactNormal = gl(wi.m_raycastInfo.m_contactNormalWS);
        s.suspensionLength = wi.m_raycastInfo.m_suspensionLength;
        s.spin = wi.m_rotation;
        s.skid = wi.m_skidInfo;
        bool contact = wi.m_raycastInfo.m_isInContact;
        b.vehicle->updateWheelTransform(i, false);
        // Put back so that Bullet's own record still says what the wheel's ray found.
        wi.m_raycastInfo.m_isInContact = contact;
        s.position = gl(wi.m_worldTransform.getOrigin());
        // Steering about the body's up, then rolling about the axle (+x rolls forward).
        Quat bodyRot = gl(b.rigid->getWorldTransform().getRotation());
        // The rightmost turn applies first: the wheel rolls about its axle, is then steered, and
        // last takes the body's rotation.
        s.rotation = bodyRot * glm::angleAxis(wi.m_steering, Vec3{0, 1, 0}) *
                     glm::angleAxis(wi.m_rotation, Vec3{1, 0, 0});
    }
}

// ---- WheeledBody ---------------------------------------------------------------------------

WheeledBody::WheeledBody(RigidBody& body) : body_(body) {
    // Throws when the engine has no PhysicsSystem, before anything has been registered.
    system_ = &PhysicsSystem::of(body.engine());
    system_->impl().wheeledBodies.push_back(this);
    system_->rigidBodyChanged(body);
}

WheeledBody::~WheeledBody() {
    // Null once the physics world has gone, which has then freed the vehicle already.
    if (!system_) return;
    auto& impl = system_->impl();
    std::erase(impl.wheeledBodies, this);
    for (auto& b : impl.bodies)
        if (b->wheeled == this) {
            // The action leaves the world before the vehicle is freed, and the raycaster goes
            // after the vehicle, which points to it.
            if (b->vehicle) impl.world.removeAction(b->vehicle.get());
            b->vehicle.reset();
            b->raycaster.reset();
            b->wheeled = nullptr;
        }
}

// The three lists grow together, so one index fits them all. The Bullet wheel itself is made at
// the next applyControls.
int WheeledBody::addWheel(const WheelSetup& w) {
    setups_.push_back(w);
    controls_.push_back({});
    states_.push_back({});
    setupChanged_ = true;
    return wheelCount() - 1;
}

void WheeledBody::setSetup(int wheel, const WheelSetup& w) {
    // A wrong index throws std::out_of_range; a negative one turns into a huge size and throws
    // too.
    setups_.at(static_cast<std::size_t>(wheel)) = w;
    setupChanged_ = true;
}

void WheeledBody::setEngineForce(int wheel, float n) {
    controls_.at(wheel).engine = n;
}
void WheeledBody::setBrake(int wheel, float n) {
    controls_.at(wheel).brake = n;
}
void WheeledBody::setSteering(int wheel, float deg) {
    controls_.at(wheel).steer = deg;
}

// Signed: negative when rolling backwards, and 0 while the body is not simulated.
float WheeledBody::forwardSpeed() const {
    return glm::dot(body_.velocity(), body_.transform().forward());
}

// Counts from the states last read after a step, so it does not change between steps.
int WheeledBody::groundedWheels() const {
    int n = 0;
    for (const auto& s : states_)
        n += s.grounded ? 1 : 0;
    return n;
}

}  // namespace engine
