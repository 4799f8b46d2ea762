# Tests of the drawing kit, the bubble sprites and the look sheet (label ui). The font files and
# the sheet live in the data root; the sheet test writes gallery.png there to be looked at.
# Fontconfig and the software GL driver keep allocations to the process's end, so the sanitized
# build runs these without leak checks.
vantu_test(ui_kit_test ui
    kit_test.cpp
    kit_render_test.cpp
    candy_bubbles_test.cpp
    candy_bubbles_render_test.cpp
    kit_gallery_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/engine/sanitizer_options.cpp
)
target_link_libraries(ui_kit_test PRIVATE vantu_kit vantu_art_sprites vantu_gallery_scene)
target_compile_definitions(ui_kit_test PRIVATE VANTU_DATA_DIR="${VANTU_DATA_DIR}")
add_dependencies(ui_kit_test vantu_fonts)
