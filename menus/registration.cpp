/*
 * Ties each component class of the folder to a text name in the one global registry, so this has
 * to run before anything looks these components up by name. A new component class needs its own
 * line here.
 */
#include "engine/core/registry.h"
#include "menus/car_props.h"
#include "menus/car_rotation.h"
#include "menus/car_selection.h"
#include "menus/coins_note.h"
#include "menus/default_focus.h"
#include "menus/drive_label.h"
#include "menus/garage_display.h"
#include "menus/level_progress.h"
#include "menus/level_selection.h"
#include "menus/loading_bar.h"
#include "menus/main_menu_script.h"
#include "menus/menus.h"
#include "menus/smooth_follow2.h"

namespace menus {

void registerComponents() {
    auto& r = engine::Registry::global();
    r.add<Main_Menu_Script>("Main_Menu_Script");
    r.add<Car_Selection>("Car_Selection");
    r.add<SmoothFollow2>("SmoothFollow2");
    r.add<CarRotation>("CarRotation");
    r.add<Car_Props>("Car_Props");
    r.add<CarShowcase>("CarShowcase");
    r.add<LoadingBar>("LoadingBar");
    r.add<ChoiceMark>("ChoiceMark");
    r.add<Level_Selection>("Level_Selection");
    // This name is also written into the click text that LevelProgress builds for the page dots,
    // so the two must change together.
    r.add<LevelProgress>("LevelProgress");
    r.add<CoinsNote>("CoinsNote");
    r.add<DriveLabel>("DriveLabel");
    r.add<DefaultFocus>("DefaultFocus");
}

}  // namespace menus
