// The UI's part of a frame: panels, buttons, text and the platform's note painted into one
// vertex list, drawn in one call over the 3D picture at full resolution.
#include <epoxy/gl.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/platform/platform.h"
#include "engine/render/frame_planner.h"
#include "engine/render/gl_program.h"
#include "engine/render/renderer.h"
#include "engine/render/shaders.h"

namespace engine {

void Renderer::buildUI(Engine& engine, Vec2 screen) {
    painter_.clear();
    UI& ui = engine.ui();
    const auto& items = ui.layout();
    const Button* focus = ui.focus();
    for (const UIItem& item : items) {
        Object* o = item.object;
        if (!o || !o->activeInHierarchy()) continue;
        const float s = item.scale;
        auto* image = o->getComponent<Image>();
        auto* button = o->getComponent<Button>();
        if (image && image->enabled()) {
            Vec4 c = image->colour.vec();
            if (button && button->enabled()) {
                const Colour& tint = !button->interactable ? button->disabledTint
                                     : button->held()      ? button->pressedTint
                                                           : Colour{};
                c *= tint.vec();
            }
            if (image->icon.empty() || !painter_.icon(image->icon, item.rect.center(),
                                                      std::min(item.rect.w, item.rect.h), c)) {
                painter_.roundRect(item.rect, image->cornerRadius * s, c);
            }
            if (image->outlineWidth > 0 && image->outline.a > 0 && image->icon.empty())
                painter_.roundRect(item.rect, image->cornerRadius * s, image->outline.vec(),
                                   image->outlineWidth * s);
        }
        if (button && button == focus) {
            float grow = 4 * s;
            Rect ring{item.rect.x - grow, item.rect.y - grow, item.rect.w + 2 * grow,
                      item.rect.h + 2 * grow};
            float radius = (image ? image->cornerRadius * s : 0) + grow;
            painter_.roundRect(ring, radius, Vec4(1.0f, 0.86f, 0.25f, 1), 3 * s);
        }
        if (auto* text = o->getComponent<Text>(); text && text->enabled())
            painter_.text(text->text, item.rect, text->fontSize * s, text->colour.vec(),
                          text->align, text->bold, text->shadow);
    }

    // The platform's note: a small toast at the bottom centre.
    const Platform& platform = engine.platform();
    if (!platform.note().empty() && platform.noteUntil() > engine.time().unscaledTime()) {
        const float s = screen.y / 720.0f, size = 24 * s;
        float w = font_.measure(platform.note(), size, false) + 48 * s;
        w = std::min(w, screen.x - 40 * s);
        Rect r{(screen.x - w) / 2, screen.y - 110 * s, w, 52 * s};
        painter_.roundRect(r, 26 * s, Vec4(0.08f, 0.09f, 0.11f, 0.82f));
        painter_.text(platform.note(), r, size, Vec4(1), Text::Align::Center, false, false);
    }

    stats_.uiVertices = static_cast<int>(painter_.vertices().size());
}

void Renderer::scissorToFrame() {
    if (frame_.partial) {
        const PixelRect& d = planner_->dirty();
        gl_.setScissor(GlState::Box{d.x0, d.y0, d.x1 - d.x0, d.y1 - d.y0});
    } else
        gl_.setScissor(std::nullopt);
}

namespace {

// The UI program with every kind's path (uiGroup's last group).
constexpr int kUiEveryKind = 3;

// Which of the UI's programs draws a vertex's shape: 0 solid, 1 glyph, 2 rounded box, 3 the
// rest (strokes, triangles, stars) with every kind's path.
int uiGroup(const UIVertex& v) {
    const int kind = static_cast<int>(v.kind + 0.5f);
    return kind <= 2 ? kind : kUiEveryKind;
}

}  // namespace

gl::Program& Renderer::uiProgram(int group) {
    static constexpr const char* kDefines[4] = {"#define FT_UI_SOLID\n", "#define FT_UI_GLYPH\n",
                                                "#define FT_UI_BOX\n", ""};
    auto& program = programs_.ui[group];
    if (!program) {
        program = std::make_unique<gl::Program>("ui", shaders::kUiVertex, shaders::kUiFragment,
                                                kDefines[group], programCache_.get());
        gl_.useProgram(*program);
        program->set("uFont", 0);
    }
    return *program;
}

void Renderer::drawUI(Vec2 screen) {
    const auto& verts = painter_.vertices();
    if (verts.empty()) return;
    gl_.bindFramebuffer(frame_.uiFbo);
    gl_.setViewport({0, 0, static_cast<int>(screen.x), static_cast<int>(screen.y)});
    scissorToFrame();
    gl_.apply(pass::kOverImage);
    uiVerts_->fill(verts.data(), verts.size() * sizeof(UIVertex));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, fontTex_.id());
    const std::size_t count = verts.size() - verts.size() % 3;
    // The first frame's UI is one draw by the program with every kind's path (Frame::first).
    if (frame_.first) {
        gl::Program& program = uiProgram(kUiEveryKind);
        gl_.useProgram(program);
        program.set("uScreen", screen);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<int>(count));
        ++stats_.drawCalls;
        return;
    }
    // In painting order, a draw for each run of triangles of one group.
    for (std::size_t first = 0; first < count;) {
        const int group = uiGroup(verts[first]);
        std::size_t end = first + 3;
        while (end < count && uiGroup(verts[end]) == group)
            end += 3;
        gl::Program& program = uiProgram(group);
        gl_.useProgram(program);
        program.set("uScreen", screen);
        glDrawArrays(GL_TRIANGLES, static_cast<int>(first), static_cast<int>(end - first));
        ++stats_.drawCalls;
        first = end;
    }
}

}  // namespace engine
