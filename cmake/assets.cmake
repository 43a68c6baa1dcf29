# The game's pictures and sounds, made at build time from our own sources; nothing is fetched.
#
# Pictures: every SVG under assets/art (sub-folders kept, so Localization/<Language>/<name>.svg
# becomes the localized picture of that language) is rasterised with rsvg-convert into
# ${CMAKE_BINARY_DIR}/generated/pictures. An SVG's width and height are its plain size; the
# resolution variants follow the screen's art scale (1, 2 or 4 times):
#   <name>.png          the declared size         (screens with an art scale up to 1)
#   <name>@2x.png       twice the declared size   (art scale above 1, up to 2)
#   <name>@2x~ipad.png  four times the size       (art scale above 2)
# A source whose name already carries an "@" suffix ("Splash@4x.svg") is a picture the game
# asks for by that exact name: it is rasterised once, at its declared size.
#
# Sounds: qv_synth (assets/sounds/synth.cpp) writes every clip below into
# ${CMAKE_BINARY_DIR}/generated/sounds/<Clip>.wav.

set(QV_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(QV_ART_DIR "${CMAKE_SOURCE_DIR}/assets/art")

find_program(QV_RSVG_CONVERT rsvg-convert)
if(NOT QV_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: the game's pictures are rasterised at build time "
                      "(apt-get install librsvg2-bin)")
endif()

file(GLOB_RECURSE QV_ART_SOURCES CONFIGURE_DEPENDS RELATIVE "${QV_ART_DIR}" "${QV_ART_DIR}/*.svg")
list(SORT QV_ART_SOURCES)
set(QV_PICTURE_FILES)
foreach(rel IN LISTS QV_ART_SOURCES)
  string(REGEX REPLACE "\\.svg$" "" name "${rel}")
  set(src "${QV_ART_DIR}/${rel}")
  set(out "${QV_GENERATED_DIR}/pictures/${name}")
  get_filename_component(outdir "${out}" DIRECTORY)
  get_filename_component(base "${name}" NAME)
  if(base MATCHES "@")
    add_custom_command(OUTPUT "${out}.png"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
      COMMAND ${QV_RSVG_CONVERT} --zoom=1 --output "${out}.png" "${src}"
      DEPENDS "${src}"
      COMMENT "Rasterising picture ${name}"
      VERBATIM)
    list(APPEND QV_PICTURE_FILES "${out}.png")
  else()
    add_custom_command(OUTPUT "${out}.png" "${out}@2x.png" "${out}@2x~ipad.png"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${outdir}"
      COMMAND ${QV_RSVG_CONVERT} --zoom=1 --output "${out}.png" "${src}"
      COMMAND ${QV_RSVG_CONVERT} --zoom=2 --output "${out}@2x.png" "${src}"
      COMMAND ${QV_RSVG_CONVERT} --zoom=4 --output "${out}@2x~ipad.png" "${src}"
      DEPENDS "${src}"
      COMMENT "Rasterising picture ${name} (3 variants)"
      VERBATIM)
    list(APPEND QV_PICTURE_FILES "${out}.png" "${out}@2x.png" "${out}@2x~ipad.png")
  endif()
endforeach()
add_custom_target(qv_pictures ALL DEPENDS ${QV_PICTURE_FILES})

# The clips the game plays, by the names the scene gives them.
set(QV_SOUND_CLIPS
  Kick1 Kick2 Kick3 BeepLow BeepHigh
  CrowdLoop CrowdCheer CrowdBoo Fireworks1 Fireworks2 Fireworks3 FireLight PostHit
  Coins Tap Back MenuMusic)
if(CMAKE_CROSSCOMPILING)
  # The browser build runs the synthesiser on the build machine, built by its own compiler.
  find_program(QV_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(QV_SYNTH "${CMAKE_BINARY_DIR}/host/qv_synth")
  add_custom_command(OUTPUT "${QV_SYNTH}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host"
    COMMAND ${QV_HOST_CXX} -std=c++20 -O2 -o "${QV_SYNTH}" "${CMAKE_SOURCE_DIR}/assets/sounds/synth.cpp"
    DEPENDS "${CMAKE_SOURCE_DIR}/assets/sounds/synth.cpp"
    COMMENT "Building the sound synthesiser for the build machine"
    VERBATIM)
else()
  add_executable(qv_synth "${CMAKE_SOURCE_DIR}/assets/sounds/synth.cpp")
  target_link_libraries(qv_synth PRIVATE qv_warnings)
  set(QV_SYNTH qv_synth)
endif()
set(QV_SOUND_FILES)
foreach(clip IN LISTS QV_SOUND_CLIPS)
  list(APPEND QV_SOUND_FILES "${QV_GENERATED_DIR}/sounds/${clip}.wav")
endforeach()
add_custom_command(OUTPUT ${QV_SOUND_FILES}
  COMMAND ${QV_SYNTH} "${QV_GENERATED_DIR}/sounds" ${QV_SOUND_CLIPS}
  DEPENDS ${QV_SYNTH}
  COMMENT "Synthesising the game's sounds"
  VERBATIM)
add_custom_target(qv_sounds ALL DEPENDS ${QV_SOUND_FILES})

foreach(runtime IN ITEMS qv_headless qv_desktop)
  if(TARGET ${runtime})
    add_dependencies(${runtime} qv_pictures qv_sounds)
  endif()
endforeach()
if(TARGET qv_tests)
  add_dependencies(qv_tests qv_pictures qv_sounds)
  target_compile_definitions(qv_tests PRIVATE
    QV_GENERATED_DIR="${QV_GENERATED_DIR}"
    QV_ART_DIR="${QV_ART_DIR}")
endif()
