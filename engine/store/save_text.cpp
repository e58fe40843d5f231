#include "engine/store/save_text.h"

#include <cstdint>
#include <set>

namespace engine {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of "\uXXXX" at `at` (the backslash), or -1.
long unitAt(std::string_view s, std::size_t at) {
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
    long v = 0;
    for (std::size_t k = at + 2; k < at + 6; ++k) {
        int d = hexDigit(s[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Whether the body of a string literal (between its quotes, escapes as written) is one the
// parser keeps as far as its characters go: UTF-8 bytes, surrogates escaped in pairs.
bool keepableBody(std::string_view body) {
    if (!validUtf8(body)) return false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\') continue;
        long u = unitAt(body, i);
        if (u < 0) {
            ++i;  // another escape: the parser judges it
            continue;
        }
        if (u >= 0xdc00 && u <= 0xdfff) return false;  // a low half alone
        if (u >= 0xd800 && u <= 0xdbff) {
            long low = unitAt(body, i + 6);
            if (low < 0xdc00 || low > 0xdfff) return false;  // a high half alone
            i += 6;
        }
        i += 5;
    }
    return true;
}

// Where the string literal opening at `open` ends (its closing quote), or npos.
std::size_t literalEnd(std::string_view s, std::size_t open) {
    for (std::size_t i = open + 1; i < s.size(); ++i) {
        if (s[i] == '\\')
            ++i;
        else if (s[i] == '"')
            return i;
    }
    return std::string_view::npos;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

bool validUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xe  ? 3
                          : (c >> 3) == 0x1e ? 4
                                             : 0;
        if (len == 0 || i + len > s.size()) return false;
        std::uint32_t cp = len == 1 ? c : c & (0x7f >> len);
        for (std::size_t k = 1; k < len; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (b & 0x3f);
        }
        static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kLeast[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

SaveText screenSaveText(std::string_view s) {
    SaveText out;
    out.text.reserve(s.size());
    // One entry per open bracket: the key it was opened under and, for objects, the keys seen.
    struct Open {
        bool object;
        std::string under;
        std::set<std::string> keys;
    };
    std::vector<Open> open;
    std::string lastKey;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '{' || c == '[') {
            open.push_back({c == '{', lastKey, {}});
            lastKey.clear();
        } else if ((c == '}' || c == ']') && !open.empty()) {
            open.pop_back();
        }
        if (c != '"') {
            out.text += c;
            continue;
        }
        std::size_t end = literalEnd(s, i);
        if (end == std::string_view::npos) {  // unclosed: the parser says so
            out.text.append(s.substr(i));
            break;
        }
        std::string_view body = s.substr(i + 1, end - i - 1);
        std::size_t after = end + 1;
        while (after < s.size() && isSpace(s[after]))
            ++after;
        const bool isKey =
            after < s.size() && s[after] == ':' && !open.empty() && open.back().object;
        if (keepableBody(body)) {
            out.text.append(s.substr(i, end - i + 1));
        } else {
            // A marker the parser keeps; a NUL starts it, which no key or value the game
            // writes holds.
            std::string marker = "\\u0000not UTF-8 #" + std::to_string(out.markers.size());
            out.markers.push_back('\0' + marker.substr(6));
            out.text += '"' + marker + '"';
            body = out.markers.back();
        }
        if (isKey) {
            std::string key(body);
            lastKey = key;
            if (!open.back().keys.insert(key).second) {
                std::string where = open.back().under.empty() ? "" : open.back().under + ".";
                out.notes.push_back(where + key + " is written twice; the last value is kept");
            }
        }
        i = end;
    }
    return out;
}

}  // namespace engine
