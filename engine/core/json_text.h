// Reading JSON that comes from outside (scene files, settings, the build list, the save file).
// Bad text is refused with a plain reason, never an exception from deep inside the parser.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

// Deeper nesting of brackets is refused before parsing: walking and copying a parsed tree
// recurses, and a few thousand levels overflow the stack.
constexpr int kMaxJsonDepth = 128;

// "line L, column C" of a byte offset, for messages.
std::string jsonLineCol(std::string_view text, std::size_t byte);

// The offset of the first bracket nested deeper than `limit`, or npos. Brackets inside
// strings do not count.
std::size_t jsonTooDeepAt(std::string_view text, int limit = kMaxJsonDepth);

// Parses `text`. On refusal returns a discarded value and sets `why`: too deep, a number
// beyond double range, or not valid JSON, each with its line and column.
nlohmann::json parseJsonText(std::string_view text, std::string& why);

}  // namespace engine
