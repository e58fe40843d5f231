// The mark for functions that native code calls back (a platform SDK's C callbacks, say):
// it names the function type the native side expects. Nothing in the game carries it yet and
// it has no behaviour; it documents a contract where a callback is handed across.
#pragma once

#include <typeinfo>

namespace presentation {

struct NativeCallbackAttribute {
    const std::type_info* type = nullptr;  // the callback's function type
    constexpr explicit NativeCallbackAttribute(const std::type_info& t) : type(&t) {}
};

}  // namespace presentation
