# Tests of the drawing kit and the bubble sprites (label ui). The font files live in the data root.
vantu_test(ui_kit_test ui
    kit_test.cpp
    kit_render_test.cpp
    candy_bubbles_test.cpp
    candy_bubbles_render_test.cpp
)
target_link_libraries(ui_kit_test PRIVATE vantu_kit vantu_art_sprites)
add_dependencies(ui_kit_test vantu_fonts)
