// The save file's text before the JSON parser sees it. The parser refuses a whole file for one
// string that is not UTF-8 (or an escaped lone surrogate), and keeps the last of a key written
// twice without a word; both are found here, so the store drops only what is wrong.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct SaveText {
    std::string text;                  // the file, each bad string replaced by a marker
    std::vector<std::string> markers;  // what the markers read as once parsed
    std::vector<std::string> notes;    // "ints.coins is written twice; the last value is kept"
};

// Replaces each string literal the parser would refuse by a marker string of its own and notes
// each key written twice in one object. Text that is not JSON is left for the parser to refuse.
SaveText screenSaveText(std::string_view text);

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool validUtf8(std::string_view s);

}  // namespace engine
