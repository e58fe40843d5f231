#include "app/camera_pin.h"

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/render/components.h"

namespace app {

void CameraPin::lateUpdate() {
    engine().liveComponents(engine::componentInfo<engine::Camera>(), cameras_);
    engine::Camera* main = nullptr;
    for (auto* c : cameras_) {
        auto* cam = static_cast<engine::Camera*>(c);
        if (!main || cam->depth < main->depth) main = cam;
    }
    if (!main) return;
    // The scene's own camera scripts (a follow camera) would pull it away again: they rest
    // while the pin holds the camera. Post passes go on, so the picture is the scene's own.
    for (auto& c : main->object().components())
        if (c.get() != main && !dynamic_cast<engine::PostProcess*>(c.get()) && c->enabled())
            c->setEnabled(false);
    main->transform().setPosition(position);
    main->transform().setEulerAngles(euler);
}

void registerCameraPin() {
    engine::Registry::global().add<CameraPin>("CameraPin");
}

void pinCamera(engine::Engine& engine, const std::vector<float>& pose) {
    engine::Object* o = engine.createObject("CameraPin");
    engine.dontDestroyOnLoad(o);
    auto* pin = o->addComponent<CameraPin>();
    pin->position = {pose.at(0), pose.at(1), pose.at(2)};
    pin->euler = {pose.at(3), pose.at(4), 0};
}

}  // namespace app
