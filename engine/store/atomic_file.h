// Files replaced whole or not at all: the store's save, recordings and ghosts.
#pragma once

#include <string>

namespace engine {

// Replaces `file` with `data`: a temporary file in the same folder ("<file>.tmp-<pid>"),
// fsync, rename over the old one, fsync of the folder; a crash leaves the old file or the new,
// never a torn one. Returns an empty string, or what failed.
std::string replaceFileAtomically(const std::string& file, const std::string& data);

// strerror's words for an errno value.
std::string errnoText(int err);

}  // namespace engine
