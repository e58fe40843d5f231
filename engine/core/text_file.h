// Reading a text file the game is given: scene files, the build list, the settings, a
// scenario. A FIFO or a device there would hang the reader or feed it for ever (a link to
// /dev/zero grows memory by the gigabyte), so what is not a regular file is refused unread,
// and so is a file larger than the limit.
#pragma once

#include <cstddef>
#include <string>

namespace engine {

// Sixteen megabytes: the largest scene is well under one.
constexpr std::size_t kMaxTextFileBytes = std::size_t{16} << 20;

// True with the file's text; false with why ("... is not a regular file", "... is larger than
// N bytes", "cannot open ...: reason"), the path named in it.
bool readTextFile(const std::string& path, std::string& text, std::string& why,
                  std::size_t limit = kMaxTextFileBytes);

}  // namespace engine
