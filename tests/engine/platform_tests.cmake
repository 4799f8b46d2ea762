# Tests of the platform layer. engine_platform_test runs without GL (null device, pure logic);
# engine_render_test draws headless through SDL's offscreen driver on the software renderer.
vantu_test(engine_platform_test engine
    input_test.cpp
    canvas_batch_test.cpp
    store_test.cpp
)
target_link_libraries(engine_platform_test PRIVATE vantu_platform)

vantu_test(engine_render_test engine
    canvas_render_test.cpp
    text_test.cpp
    audio_test.cpp
)
target_link_libraries(engine_render_test PRIVATE vantu_platform vorbisenc vorbis ogg)

vantu_test(engine_showcase_test engine showcase_test.cpp)
target_link_libraries(engine_showcase_test PRIVATE vantu_showcase_scene)
