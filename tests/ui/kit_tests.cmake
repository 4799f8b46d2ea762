# Tests of the drawing kit (label ui). The font files live in the data root.
vantu_test(ui_kit_test ui
    kit_test.cpp
    kit_render_test.cpp
)
target_link_libraries(ui_kit_test PRIVATE vantu_kit)
add_dependencies(ui_kit_test vantu_fonts)
