# art/kit: the drawing kit every screen paints with (vantu_kit), and the game's font files.
#
# The fonts come from the @fontsource npm packages (installed by scripts/setup.sh into
# node_modules/, never committed). They ship WOFF2 only, so a build step unpacks the static
# weights the kit's font kinds use into plain TrueType under ${VANTU_DATA_DIR}/fonts/, and copies
# two DejaVu faces there as the bundled default for kinds without a file (the web has no system
# fonts to fall back on) and for characters the other faces lack. A missing package only costs the look: the kit then uses system fonts.
add_library(vantu_kit STATIC kit.cpp kit_icons.cpp)
vantu_layer(vantu_kit)
target_link_libraries(vantu_kit PUBLIC vantu_platform)
if(EMSCRIPTEN)
    target_sources(vantu_kit PRIVATE kit_system_fonts_web.cpp)
    target_compile_definitions(vantu_kit PRIVATE VANTU_KIT_DATA_ROOT="/data")
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
    target_sources(vantu_kit PRIVATE kit_system_fonts_fc.cpp)
    target_link_libraries(vantu_kit PRIVATE PkgConfig::FONTCONFIG)
    target_compile_definitions(vantu_kit PRIVATE VANTU_KIT_DATA_ROOT="${VANTU_DATA_DIR}")
endif()

set(VANTU_FONTSOURCE_DIR "${PROJECT_SOURCE_DIR}/node_modules/@fontsource" CACHE PATH
    "Where npm installed the @fontsource packages")
find_program(VANTU_WOFF2_DECOMPRESS woff2_decompress)

# package file = installed name. Outfit's 650 has no static file: 700 is what a browser's font
# matching would pick for it.
set(_kit_font_files
    "lilita-one/files/lilita-one-latin-400-normal.woff2=LilitaOne-Regular.ttf"
    "fredoka/files/fredoka-latin-700-normal.woff2=Fredoka.ttf"
    "fredoka/files/fredoka-latin-600-normal.woff2=Fredoka-SemiBold.ttf"
    "outfit/files/outfit-latin-700-normal.woff2=Outfit.ttf")
set(_kit_font_outputs "")
set(_kit_unpack "${CMAKE_CURRENT_BINARY_DIR}/fonts")
foreach(_pair IN LISTS _kit_font_files)
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    set(_src "${VANTU_FONTSOURCE_DIR}/${_from}")
    if(NOT EXISTS "${_src}" OR NOT VANTU_WOFF2_DECOMPRESS)
        message(WARNING "fonts: ${_src} or woff2_decompress missing (run scripts/setup.sh); "
                        "fonts/${_to} falls back to system fonts")
        continue()
    endif()
    get_filename_component(_stem "${_to}" NAME_WE)
    set(_out "${VANTU_DATA_DIR}/fonts/${_to}")
    add_custom_command(
        OUTPUT "${_out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${_kit_unpack}" "${VANTU_DATA_DIR}/fonts"
        COMMAND ${CMAKE_COMMAND} -E copy "${_src}" "${_kit_unpack}/${_stem}.woff2"
        COMMAND ${VANTU_WOFF2_DECOMPRESS} "${_kit_unpack}/${_stem}.woff2"
        COMMAND ${CMAKE_COMMAND} -E copy "${_kit_unpack}/${_stem}.ttf" "${_out}"
        DEPENDS "${_src}"
        COMMENT "Unpacking font ${_to}"
        VERBATIM)
    list(APPEND _kit_font_outputs "${_out}")
endforeach()

# The bundled faces come twice: whole (Fallback-*.ttf, 0.7 MB each, every script DejaVu has),
# and cut down to the Latin letters and the punctuation the screens print (Fallback-*-Latin.ttf,
# about 50 KB). The Latin cut is what the "bold" kind and kinds without a file draw with; the
# whole face is only read when a text needs a character the game's faces lack (a player's
# name in another script), so the web build's first download carries just the cut. Hinting
# goes (the text engine renders outlines unhinted); outlines, metrics and kerning stay.
find_program(VANTU_PYFTSUBSET pyftsubset)
set(_kit_latin "U+0020-007E,U+00A0-024F,U+02C6-02DD,U+2010-2027,U+2030-203A,U+20AC,U+2122,U+2190-2193,U+FFFD")
foreach(_pair "DejaVuSans.ttf=Fallback-Regular" "DejaVuSans-Bold.ttf=Fallback-Bold")
    string(REPLACE "=" ";" _pair "${_pair}")
    list(GET _pair 0 _from)
    list(GET _pair 1 _to)
    set(_src "/usr/share/fonts/truetype/dejavu/${_from}")
    if(NOT EXISTS "${_src}")
        continue()
    endif()
    add_custom_command(
        OUTPUT "${VANTU_DATA_DIR}/fonts/${_to}.ttf"
        COMMAND ${CMAKE_COMMAND} -E copy "${_src}" "${VANTU_DATA_DIR}/fonts/${_to}.ttf"
        DEPENDS "${_src}"
        VERBATIM)
    set(_cut "${VANTU_DATA_DIR}/fonts/${_to}-Latin.ttf")
    if(VANTU_PYFTSUBSET)
        add_custom_command(
            OUTPUT "${_cut}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${VANTU_DATA_DIR}/fonts"
            COMMAND ${VANTU_PYFTSUBSET} "${_src}" "--unicodes=${_kit_latin}" --no-hinting
                    "--layout-features=*" "--output-file=${_cut}"
            DEPENDS "${_src}"
            COMMENT "Cutting ${_to}-Latin.ttf"
            VERBATIM)
    else()
        message(WARNING "fonts: pyftsubset missing (run scripts/setup.sh); fonts/${_to}-Latin.ttf is the "
                        "whole face, and the web build's first download grows by 0.7 MB")
        add_custom_command(
            OUTPUT "${_cut}"
            COMMAND ${CMAKE_COMMAND} -E copy "${_src}" "${_cut}"
            DEPENDS "${_src}"
            VERBATIM)
    endif()
    list(APPEND _kit_font_outputs "${VANTU_DATA_DIR}/fonts/${_to}.ttf" "${_cut}")
endforeach()
add_custom_target(vantu_fonts ALL DEPENDS ${_kit_font_outputs})
