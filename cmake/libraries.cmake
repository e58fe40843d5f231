# The house, floor by floor: each library links only the floors below it.

# Precompiled headers: the standard library, glm and the JSON reader stand in nearly every
# file, and parsing them again per file was most of a build. One header set, made once for the
# first floor and reused by every library above it (the same flags, so the same set applies).
# Our own headers stay out: they change while we work.
set(FT_PCH_HEADERS <algorithm> <cmath> <cstdint> <functional> <map> <memory> <optional>
    <stdexcept> <string> <string_view> <unordered_map> <variant> <vector>
    <glm/glm.hpp> <glm/gtc/quaternion.hpp> <nlohmann/json.hpp>)
# A set is made by a target of its own (an empty file), so that which floor builds first
# does not matter: ft_precompile(target [SET])'s SET is the name of a set ft_pch_set made.
function(ft_pch_set name)
  if(NOT FT_PCH)
    return()
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/${name}.cpp "")
  add_library(${name} OBJECT ${CMAKE_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${FT_PCH_LINKS})
  ft_warnings(${name})
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()
function(ft_precompile target)
  set(set ft_pch_base)
  if(ARGC GREATER 1)
    set(set ${ARGV1})
  endif()
  if(FT_PCH)
    target_precompile_headers(${target} REUSE_FROM ${set})
  endif()
endfunction()
set(FT_PCH_LINKS nlohmann_json::nlohmann_json glm::glm)
ft_pch_set(ft_pch_base ${FT_PCH_HEADERS})

function(ft_library_dirs name)
  set(srcs)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    # Platform files: web_*.cpp only in the browser build, which leaves the desktop's out.
    if(EMSCRIPTEN)
      list(FILTER found EXCLUDE REGEX "${FT_DESKTOP_ONLY_REGEX}")
    else()
      list(FILTER found EXCLUDE REGEX "/web_[^/]*\\.cpp$")
    endif()
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    # A floor with no sources yet still links, so the floors above can name it.
    set(srcs ${CMAKE_BINARY_DIR}/empty_${name}.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  ft_warnings(${name})
  ft_precompile(${name})
endfunction()

# engine/: the host. Its core knows no window, no GL and no Bullet.
ft_library_dirs(ft_engine_core engine/core engine/store engine/scene engine/ui engine/input
                engine/platform engine/scenario engine/terrain)
target_link_libraries(ft_engine_core PUBLIC nlohmann_json::nlohmann_json glm::glm Threads::Threads)

ft_library_dirs(ft_engine_audio engine/audio)
target_link_libraries(ft_engine_audio PUBLIC ft_engine_core PkgConfig::SDL2)

ft_library_dirs(ft_engine_render engine/render)
target_link_libraries(ft_engine_render PUBLIC ft_engine_core PkgConfig::EPOXY PkgConfig::FONTCONFIG)

ft_library_dirs(ft_engine_physics engine/physics)
target_include_directories(ft_engine_physics SYSTEM PUBLIC ${BULLET_INCLUDE_DIRS})
target_link_libraries(ft_engine_physics PUBLIC ft_engine_core PkgConfig::BULLET)

ft_library_dirs(ft_engine_window engine/window)
target_link_libraries(ft_engine_window PUBLIC ft_engine_render ft_engine_audio PkgConfig::SDL2
                      PkgConfig::EPOXY)
if(TARGET PkgConfig::X11)
  target_link_libraries(ft_engine_window PUBLIC PkgConfig::X11)  # the window's own GLX context
endif()

# The packages the game stands on.
ft_library_dirs(ft_vehicle vehicle)
target_link_libraries(ft_vehicle PUBLIC ft_engine_physics ft_engine_render ft_engine_audio)
ft_library_dirs(ft_sdk sdk)
target_link_libraries(ft_sdk PUBLIC ft_engine_core)

# The game's scripts.
ft_library_dirs(ft_ads ads)
target_link_libraries(ft_ads PUBLIC ft_sdk ft_engine_core)
ft_library_dirs(ft_game game)
target_link_libraries(ft_game PUBLIC ft_vehicle ft_ads ft_engine_audio)
ft_library_dirs(ft_menus menus)
target_link_libraries(ft_menus PUBLIC ft_game)
ft_library_dirs(ft_presentation presentation)
target_link_libraries(ft_presentation PUBLIC ft_vehicle ft_engine_audio ft_engine_render)
