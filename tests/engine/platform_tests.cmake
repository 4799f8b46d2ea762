# Tests of the platform layer. engine_platform_test runs without GL (null device, pure logic);
# engine_render_test draws headless through SDL's offscreen driver on the software renderer.
vantu_test(engine_platform_test engine
    input_test.cpp
    canvas_batch_test.cpp
    store_test.cpp
    worker_pool_test.cpp
)
target_link_libraries(engine_platform_test PRIVATE vantu_platform)

vantu_test(engine_render_test engine
    canvas_render_test.cpp
    text_test.cpp
    audio_test.cpp
    platform_sdl_test.cpp
    image_test.cpp
    sanitizer_options.cpp
)
find_package(SDL2 REQUIRED)
target_link_libraries(engine_render_test PRIVATE vantu_platform vorbisenc vorbis ogg SDL2::SDL2)
target_include_directories(engine_render_test SYSTEM PRIVATE /usr/include/stb)

vantu_test(engine_showcase_test engine showcase_test.cpp sanitizer_options.cpp)
target_link_libraries(engine_showcase_test PRIVATE vantu_showcase_scene)

# The web build in headless Chromium (Playwright): builds the web preset, then runs tests/web.
find_program(VANTU_NODE node)
find_program(VANTU_EMXX em++)
find_program(VANTU_CHROMIUM NAMES chromium chromium-browser)
if(VANTU_NODE AND VANTU_EMXX AND VANTU_CHROMIUM AND EXISTS ${PROJECT_SOURCE_DIR}/node_modules/playwright-core)
    add_test(NAME web_showcase COMMAND ${PROJECT_SOURCE_DIR}/tests/web/run_web_tests.sh)
    # First (its COST puts it before everything else, so no test waits for it at the end), and
    # beside the others: it builds the web preset on two of ctest's slots, then drives Chromium,
    # while the tests that mostly wait on the race server's clock fill the rest.
    set_tests_properties(web_showcase PROPERTIES LABELS web TIMEOUT 1500 PROCESSORS 2 COST 1000)
else()
    message(STATUS "web tests off: they need node, em++, chromium and npm's playwright-core (scripts/setup.sh)")
endif()
