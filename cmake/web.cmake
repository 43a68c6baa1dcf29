# The browser build (em++ through emcmake, scripts/build-web.sh): the game core, the desktop's
# renderer (its portable files, shared in place), the web front end (app/web) and the
# browser's backends (platform/web, globbed), linked into one page bundle in dist/:
#   dist/index.html            the shell page (assets/web/index.html), beside every other file
#                              of assets/web (manifest, service worker, icons)
#   dist/qv_web.js, .wasm      the program
#   dist/qv_web.data           the files it reads: scenes, languages, the generated pictures
#                              and sounds, the fonts at the paths assets/fonts.txt names
# Only header-only libraries come from the system (nlohmann, fast_float, fmt, stb), through a
# folder of their own so that the system's C headers stay out.

set(QV_ASSETS_DIR "${CMAKE_SOURCE_DIR}/assets")
set(QV_WEB_INCLUDE "${CMAKE_BINARY_DIR}/web-include")
file(MAKE_DIRECTORY "${QV_WEB_INCLUDE}")
foreach(lib nlohmann fast_float fmt stb)
  if(NOT EXISTS "/usr/include/${lib}")
    message(FATAL_ERROR "/usr/include/${lib} not found (scripts/dev.sh installs its package)")
  endif()
  if(NOT EXISTS "${QV_WEB_INCLUDE}/${lib}")
    file(CREATE_LINK "/usr/include/${lib}" "${QV_WEB_INCLUDE}/${lib}" SYMBOLIC)
  endif()
endforeach()

file(GLOB QV_WEB_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/platform/*.cpp ${CMAKE_SOURCE_DIR}/platform/web/*.cpp
  ${CMAKE_SOURCE_DIR}/framework/*.cpp ${CMAKE_SOURCE_DIR}/match/*.cpp ${CMAKE_SOURCE_DIR}/career/*.cpp
  ${CMAKE_SOURCE_DIR}/services/*.cpp ${CMAKE_SOURCE_DIR}/ads/*.cpp ${CMAKE_SOURCE_DIR}/launch/*.cpp
  ${CMAKE_SOURCE_DIR}/app/web/*.cpp)
# The renderer is the desktop's (every renderer_*.cpp, its meshes, texts and pictures); the
# window, input and sound around it are the page's.
file(GLOB QV_WEB_RENDERER CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/app/desktop/renderer_*.cpp)
list(APPEND QV_WEB_SOURCES ${QV_WEB_RENDERER})
foreach(f meshes text textures gl game_keys)
  list(APPEND QV_WEB_SOURCES ${CMAKE_SOURCE_DIR}/app/desktop/${f}.cpp)
endforeach()
list(APPEND QV_WEB_SOURCES ${CMAKE_SOURCE_DIR}/app/demo_kicker.cpp)

add_executable(qv_web ${QV_WEB_SOURCES})
target_include_directories(qv_web PRIVATE ${CMAKE_SOURCE_DIR})
target_include_directories(qv_web SYSTEM PRIVATE ${QV_WEB_INCLUDE})
target_compile_definitions(qv_web PRIVATE FMT_HEADER_ONLY QV_ASSETS_DIR="/assets")
target_compile_options(qv_web PRIVATE -Wall -Wextra -Wno-unused-parameter -Werror)
set_target_properties(qv_web PROPERTIES
  OUTPUT_NAME qv_web SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/dist")

# The pictures as the page downloads them: the generated PNGs recompressed without loss by
# optipng (a quarter smaller), or as they are when it is missing.
set(QV_WEB_PICTURES "${CMAKE_BINARY_DIR}/web-pictures")
find_program(QV_OPTIPNG optipng)
set(QV_OPTIPNG_COMMAND "${QV_OPTIPNG}")
if(NOT QV_OPTIPNG)
  set(QV_OPTIPNG_COMMAND "")
  message(STATUS "optipng not found: the bundle's pictures are packed as rasterised (scripts/dev.sh web installs it)")
endif()

# The files the game reads, packed into qv_web.data at the paths the program names.
set(QV_WEB_FONTS)
file(STRINGS "${QV_ASSETS_DIR}/fonts.txt" QV_FONT_LINES REGEX "^[A-Za-z]+[ \t]+/")
foreach(line IN LISTS QV_FONT_LINES)
  string(REGEX REPLACE "^[A-Za-z]+[ \t]+([^ \t]+).*$" "\\1" font "${line}")
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "font ${font} (assets/fonts.txt) not found: scripts/dev.sh installs its package")
  endif()
  list(APPEND QV_WEB_FONTS "${font}")
endforeach()
# (SHELL: keeps each option with its value: CMake would merge repeated options.)
set(QV_WEB_PACK
  "SHELL:--preload-file ${QV_ASSETS_DIR}@/assets"
  "SHELL:--exclude-file */assets/art" "SHELL:--exclude-file */assets/web"
  "SHELL:--exclude-file *.md" "SHELL:--exclude-file *.cpp"
  "SHELL:--preload-file ${QV_WEB_PICTURES}@/generated/pictures"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/generated/sounds@/generated/sounds")
foreach(font IN LISTS QV_WEB_FONTS)
  list(APPEND QV_WEB_PACK "SHELL:--preload-file ${font}@${font}")
endforeach()

target_link_options(qv_web PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB
  -sFETCH=1 -lwebsocket.js -lidbfs.js
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free"
  "-sEXPORTED_RUNTIME_METHODS=ccall,cwrap,UTF8ToString,FS"
  -sENVIRONMENT=web
  ${QV_WEB_PACK})
set_property(TARGET qv_web APPEND PROPERTY LINK_DEPENDS "${QV_ASSETS_DIR}/fonts.txt")

# The shell page and the rest of assets/web beside the program, and the three big files
# compressed beside themselves (NAME.gz, made with each link so that it is never stale).
find_program(QV_GZIP gzip REQUIRED)
add_custom_command(TARGET qv_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${QV_ASSETS_DIR}/web" "${CMAKE_BINARY_DIR}/dist"
  COMMAND ${QV_GZIP} -9 -n -k -f "${CMAKE_BINARY_DIR}/dist/qv_web.wasm" "${CMAKE_BINARY_DIR}/dist/qv_web.js"
          "${CMAKE_BINARY_DIR}/dist/qv_web.data"
  VERBATIM)

# Pictures and sounds made at build time, as for the desktop.
include(${CMAKE_SOURCE_DIR}/cmake/assets.cmake)
add_custom_command(OUTPUT "${QV_WEB_PICTURES}.stamp"
  COMMAND ${CMAKE_COMMAND} -E rm -rf "${QV_WEB_PICTURES}"
  COMMAND ${CMAKE_COMMAND} -E copy_directory "${CMAKE_BINARY_DIR}/generated/pictures" "${QV_WEB_PICTURES}"
  COMMAND sh -c "[ -z \"$0\" ] || find \"$1\" -name '*.png' -print0 | xargs -0 -P 4 -n 8 \"$0\" -quiet -o2 -strip all"
          "${QV_OPTIPNG_COMMAND}" "${QV_WEB_PICTURES}"
  COMMAND ${CMAKE_COMMAND} -E touch "${QV_WEB_PICTURES}.stamp"
  DEPENDS ${QV_PICTURE_FILES}
  COMMENT "Recompressing the pictures for the page"
  VERBATIM)
add_custom_target(qv_web_pictures DEPENDS "${QV_WEB_PICTURES}.stamp")
add_dependencies(qv_web_pictures qv_pictures)
add_dependencies(qv_web qv_web_pictures qv_sounds)
# A changed scene, language file, picture or sound packs the data again.
file(GLOB_RECURSE QV_WEB_PACKED CONFIGURE_DEPENDS "${QV_ASSETS_DIR}/*.json" "${QV_ASSETS_DIR}/*.txt")
set_property(TARGET qv_web APPEND PROPERTY LINK_DEPENDS ${QV_WEB_PACKED} "${QV_WEB_PICTURES}.stamp" ${QV_SOUND_FILES})
