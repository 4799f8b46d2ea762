# Tests of the home screen and the level map (label ui). The render tests draw both screens
# headless with the data root's pictures and write home.png and map*.png under screens/ there.
# Fontconfig, SDL and the software GL driver keep allocations to the process's end, so the
# sanitized build runs these without leak checks (the engine's render tests do the same).
vantu_test(ui_screens_test ui
    home_view_test.cpp
    map_view_test.cpp
    home_map_render_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/engine/sanitizer_options.cpp
)
target_link_libraries(ui_screens_test PRIVATE vantu_screens vantu_platform)
target_compile_definitions(ui_screens_test PRIVATE VANTU_DATA_DIR="${VANTU_DATA_DIR}")
add_dependencies(ui_screens_test vantu_fonts)
