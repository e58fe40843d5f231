// UnderwaterEffect: a post pass on a camera that tints and blurs the image the camera drew.
//
// The shader runs twice through one pooled temporary target: first blurring along the
// image's horizontal axis, then along its vertical one, with the same tint both times.
#pragma once

#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/components.h"
#include "engine/render/material.h"

namespace presentation {

class UnderwaterEffect final : public engine::Component, public engine::PostProcess {
public:
    float m_UnderwaterColorFade = 0.125f;
    // A shader name (see engine::Material::shaderNames()); empty: no material, a plain copy.
    std::string m_UnderwaterShader;
    engine::Colour m_BlendColor{0.086f, 0.216f, 0.714f, 1.0f};

    void onRenderImage(engine::RenderTexture& source, engine::RenderTexture* destination) override;

    const engine::Material* material() const { return m_UnderwaterMaterial.get(); }

    std::string validate() const override;

    static void describe(engine::ComponentType<UnderwaterEffect>& type) {
        type.field("m_UnderwaterColorFade", &UnderwaterEffect::m_UnderwaterColorFade)
            .field("m_UnderwaterShader", &UnderwaterEffect::m_UnderwaterShader)
            .field("m_BlendColor", &UnderwaterEffect::m_BlendColor);
    }

private:
    void start() override;

    std::unique_ptr<engine::Material> m_UnderwaterMaterial;
};

}  // namespace presentation
