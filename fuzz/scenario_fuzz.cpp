// The scenario runner on any text, over the engine's own small test content: a line runs,
// fails a check or stops the scenario with an ERROR; nothing may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scenario/scenario.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/ui.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        engine::registerCoreComponents();
        engine::Log::clearSinks();
        return true;
    }();
    (void)once;
    engine::Engine e;
    engine::SceneFiles files(FT_SOURCE_DIR "/tests/content");
    e.scenes().setBuildList(files.readBuildList());
    e.scenes().setLoader(files.loader());
    engine::ScenarioRunner runner(e, files);
    runner.runText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.scn");
    return 0;
}
