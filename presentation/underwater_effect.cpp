/*
 * Builds a material from the named shader at start and uses it to filter each image in two passes.
 */
#include "presentation/underwater_effect.h"

#include <algorithm>

namespace presentation {

std::string UnderwaterEffect::validate() const {
    if (m_UnderwaterShader.empty()) return {};
    const auto& names = engine::Material::shaderNames();
    if (std::find(names.begin(), names.end(), m_UnderwaterShader) == names.end())
        return "m_UnderwaterShader: no shader named \"" + m_UnderwaterShader + "\"";
    return {};
}

// The shader name is read here once; changing it later leaves the material as it is.
void UnderwaterEffect::start() {
    if (!m_UnderwaterShader.empty())
        m_UnderwaterMaterial =
            std::make_unique<engine::Material>(engine::Material::fromShader(m_UnderwaterShader));
}

void UnderwaterEffect::onRenderImage(engine::RenderTexture& source,
                                     engine::RenderTexture* destination) {
    if (!m_UnderwaterMaterial) {
        // Without a shader there is nothing to tint with; the image goes on unchanged.
        engine::blit(source, destination);
        return;
    }
    engine::RenderTexture* temp =
        engine::RenderTexture::getTemporary(source.width(), source.height());
    engine::Material& m = *m_UnderwaterMaterial;
    // Set again for each image, so a changed colour or fade shows in the next one.
    m.setColor("_DepthColor", m_BlendColor);
    m.setFloat("_UnderwaterColorFade", m_UnderwaterColorFade);
    m.setVector("offsets", {1, 0, 0, 0});
    engine::blit(source, temp, m, 0);
    // Both passes share one material, so this must wait until the first blit has used the
    // horizontal offsets.
    m.setVector("offsets", {0, 1, 0, 0});
    engine::blit(*temp, destination, m, 0);
    // Released only after the second pass has read it.
    engine::RenderTexture::releaseTemporary(temp);
}

}  // namespace presentation
