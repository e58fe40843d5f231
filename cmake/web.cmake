# The browser build (emcmake, Debian's emscripten): the same floors as the desktop's, on SDL2
# and Bullet built for WebAssembly by scripts/web, WebGL 2 for OpenGL, the content packed into
# one data file. Output: build/web/.

set(FT_WEB_DEPS "" CACHE PATH "Where scripts/web installed SDL2 and Bullet for WebAssembly")
if(NOT FT_WEB_DEPS)
  message(FATAL_ERROR "the web build is made by scripts/web (FT_WEB_DEPS is not set)")
endif()

# Desktop-only files the browser build leaves out; each has a web_*.cpp of its own.
set(FT_DESKTOP_ONLY_REGEX
    "/engine/window/rect_copy\\.cpp$|/engine/window/glx_context\\.cpp$|/engine/render/font_files\\.cpp$|/engine/platform/spawn\\.cpp$|/engine/platform/data_lock\\.cpp$")

# The game throws and catches (scene files, the store): catching is off by default here.
add_compile_options(-fexceptions)
# Coroutines come from std::experimental here (web/include/coroutine); the compiler says so.
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
add_compile_definitions(GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL FT_CONTENT_DIR="/content"
                        FT_SOURCE_DIR="/" FT_VERSION="${PROJECT_VERSION}")

# The browser's stand-ins for headers its toolchain lacks (GL through WebGL 2, <coroutine>).
include_directories(SYSTEM ${CMAKE_SOURCE_DIR}/web/include)

# Header-only libraries from the machine's packages, without the rest of /usr/include.
set(web_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(dir glm nlohmann CLI stb)
  file(MAKE_DIRECTORY ${web_headers})
  if(NOT EXISTS ${web_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${web_headers}/${dir} SYMBOLIC)
  endif()
endforeach()

function(ft_web_target name)
  add_library(${name} INTERFACE IMPORTED)
  cmake_parse_arguments(arg "" "" "INCLUDES;LIBS" ${ARGN})
  if(arg_INCLUDES)
    target_include_directories(${name} SYSTEM INTERFACE ${arg_INCLUDES})
  endif()
  if(arg_LIBS)
    target_link_libraries(${name} INTERFACE ${arg_LIBS})
  endif()
endfunction()

# The names the desktop's packages go by, so cmake/libraries.cmake serves both builds.
ft_web_target(glm::glm INCLUDES ${web_headers})
ft_web_target(nlohmann_json::nlohmann_json INCLUDES ${web_headers})
ft_web_target(CLI11::CLI11 INCLUDES ${web_headers})
ft_web_target(Threads::Threads)
ft_web_target(PkgConfig::SDL2 INCLUDES ${FT_WEB_DEPS}/include LIBS ${FT_WEB_DEPS}/lib/libSDL2.a)
# WebGL 2 is OpenGL ES 3.0: the renderer already keeps to that subset.
ft_web_target(PkgConfig::EPOXY INCLUDES ${CMAKE_SOURCE_DIR}/web/include)
ft_web_target(PkgConfig::FONTCONFIG)
ft_web_target(PkgConfig::BULLET INCLUDES ${FT_WEB_DEPS}/include/bullet
  LIBS ${FT_WEB_DEPS}/lib/libBulletDynamics.a ${FT_WEB_DEPS}/lib/libBulletCollision.a
       ${FT_WEB_DEPS}/lib/libLinearMath.a)
set(BULLET_INCLUDE_DIRS ${FT_WEB_DEPS}/include/bullet)

# Precompiled headers are a desktop build-time saving; the browser build keeps plain files.
set(FT_PCH OFF)
include(cmake/libraries.cmake)
add_subdirectory(app)

set(web_out ${CMAKE_SOURCE_DIR}/build/web)
set_target_properties(farm-tractor-web PROPERTIES OUTPUT_NAME farm-tractor SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY ${web_out})
set(dejavu /usr/share/fonts/truetype/dejavu)
# SHELL: keeps each repeated --preload-file with its path (CMake folds repeated options).
set(packed
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/tests/scenarios@/tests/scenarios"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/tests/web/fails.scn@/tests/web/fails.scn"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/tests/content@/tests/content"
  "SHELL:--preload-file ${dejavu}/DejaVuSans.ttf@/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${dejavu}/DejaVuSans-Bold.ttf@/fonts/DejaVuSans-Bold.ttf"
  "SHELL:--preload-file /usr/share/doc/fonts-dejavu-core/copyright@/fonts/LICENSE")
target_link_options(farm-tractor-web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=128MB
  -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js -sEXIT_RUNTIME=0
  -sEXPORTED_RUNTIME_METHODS=ccall
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/sdl_runtime.js"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[ft_sdl_runtime]
  ${packed})
# Content edits repack the data file.
file(GLOB_RECURSE web_content CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/content/*
     ${CMAKE_SOURCE_DIR}/tests/scenarios/* ${CMAKE_SOURCE_DIR}/tests/web/*.scn
     ${CMAKE_SOURCE_DIR}/tests/content/*)
set_property(TARGET farm-tractor-web APPEND PROPERTY LINK_DEPENDS ${web_content}
             ${CMAKE_SOURCE_DIR}/web/sdl_runtime.js)
# The page, its manifest and icons, and the service worker named by a hash of this build.
find_program(FT_NODE node REQUIRED)
add_custom_target(farm-tractor-page ALL
  COMMAND ${FT_NODE} ${CMAKE_SOURCE_DIR}/web/build_page.js ${web_out}
  COMMENT "The page and its service worker")
add_dependencies(farm-tractor-page farm-tractor-web)
