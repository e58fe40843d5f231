/*
 * Text is scanned for nesting depth before nlohmann::json sees it, and the parser's exceptions are
 * then turned into a reason string. A refusal is a discarded value rather than null, because null
 * is itself valid JSON.
 */
#include "engine/core/json_text.h"

namespace engine {

std::string jsonLineCol(std::string_view text, std::size_t byte) {
    std::size_t line = 1, col = 1;
    for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

std::size_t jsonTooDeepAt(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skipping the escaped character keeps \" from ending the string early.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[[" returns 2, the third bracket's offset.
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

nlohmann::json parseJsonText(std::string_view text, std::string& why) {
    // A reason left from an earlier call must not survive a success.
    why.clear();
    if (std::size_t at = jsonTooDeepAt(text); at != std::string_view::npos) {
        why = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels at " +
              jsonLineCol(text, at);
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    // parse_error derives from json::exception, so it is caught first, while its byte offset is
    // still available.
    try {
        return nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        why = "not valid JSON at " + jsonLineCol(text, e.byte) + ": " + e.what();
    } catch (const nlohmann::json::exception& e) {
        // out_of_range.406: a number such as 1e400 that no double holds.
        why = std::string("a number is beyond the range of a double: ") + e.what();
    }
    return nlohmann::json(nlohmann::json::value_t::discarded);
}

}  // namespace engine
