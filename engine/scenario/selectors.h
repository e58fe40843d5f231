// What the scenario commands share: selectors (paths, Type#k.field[i]), values read from
// tokens for registered fields, and the text a value shows in a FAIL line.
#pragma once

#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/registry.h"
#include "engine/scenario/scenario.h"

namespace engine::scenario {

std::string fmt(float f);
std::string fmtVec(const Vec3& v);
bool parseNumber(const std::string& s, double& out);
bool parseInt(const std::string& s, long& out);
std::string describe(const FieldValue& v);
bool equalValues(const FieldValue& a, const FieldValue& b, float tol);

struct ComponentSel {
    const ComponentInfo* info = nullptr;
    long index = 0;
    std::string member;  // field or operation; may be empty
    long element = -1;   // [i]
};

// Selectors resolved against the engine; `error` stops the scenario.
struct Selectors {
    Engine& engine;
    std::function<void(const std::string&)> error;

    const ComponentInfo& type(const std::string& name);
    ComponentSel parseComponentSel(const std::string& s, bool wantMember);
    Component* component(const ComponentSel& sel, const std::string& text, bool required = true);
    const FieldInfo& field(const ComponentSel& sel);
    // The object a selector names; null (or an error) when it names nothing.
    Object* object(const std::string& s, bool required = true);
    // A value for a field of type `t`, from a scenario token.
    FieldValue::Scalar scalar(const std::string& tok, bool quoted, const FieldType& t);
    FieldValue value(const std::string& tok, bool quoted, const FieldType& t);
};

// Selectors whose errors stop the step's scenario.
inline Selectors selectorsFor(ScenarioStep& s) {
    return Selectors{s.engine(), [&s](const std::string& w) { s.error(w); }};
}

}  // namespace engine::scenario
