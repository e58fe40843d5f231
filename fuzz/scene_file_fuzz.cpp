// The scene loader, the build list and the settings reader on any bytes: each input is
// refused with a SceneFileError (or the settings' runtime_error) or loads; nothing else may
// escape, crash or trip the sanitizers.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/ui.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        engine::registerCoreComponents();
        engine::Log::clearSinks();
        return true;
    }();
    (void)once;
    std::string file = fuzz::write("s.json", data, size);
    engine::Engine e;
    engine::SceneFiles files(fuzz::scratch().string());
    try {
        files.loadInto(e, "s.json");
    } catch (const engine::SceneFileError&) {
    }
    fuzz::write("build.json", data, size);
    try {
        files.readBuildList();
    } catch (const engine::SceneFileError&) {
    }
    engine::Settings settings;
    try {
        settings.loadFile(file);
        settings.string("links.mainMenu.rate");
    } catch (const std::runtime_error&) {
    }
    return 0;
}
