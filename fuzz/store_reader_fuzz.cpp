// The store reading any bytes as its save file, then writing what it kept: it must keep or
// set aside, never crash, and what it writes it must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "engine/core/log.h"
#include "engine/store/store.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        engine::Log::clearSinks();
        return true;
    }();
    (void)once;
    namespace fs = std::filesystem;
    fs::path dir = fuzz::scratch() / "store";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    std::string file = fuzz::write("store/prefs.json", data, size);
    auto kept = [&] {
        engine::Store s(file);
        // Outside text as a key and a value too: refused or stored, never a failed write.
        std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
        s.setString(text, text);
        s.addInt("coins", 400);
        s.flush();
        return s.values();
    }();
    if (engine::Store(file).values() != kept) std::abort();
    return 0;
}
