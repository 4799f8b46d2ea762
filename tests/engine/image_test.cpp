// Pictures: made pixel by pixel, decoded from PNG and JPEG bytes, written as PNG, gradients;
// missing and broken files are "nothing"; drawn smaller than they are, mipmaps average them.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <cmath>
#include <fstream>

#include "engine/build_info.h"
#include "engine/engine.h"
#include "engine/image.h"
#include "engine/sim_engine.h"
#include "render_helpers.h"

namespace engine {
namespace {

// Exercises Image in memory, through PNG and JPEG encoding and decoding, and as a drawn picture,
// then checks the build facts and the frame loop. Pixels are set as float colours but kept as
// 8-bit channels, so comparisons allow for rounding or work on the raw bytes. The JPEG sample is
// made on the spot: the encoder hands its output over in pieces, and the callback appends them to
// the byte vector passed as its context. File tests write to temporary paths and load the result
// back.
void collect(void* ctx, void* data, int n) {
    auto* out = static_cast<std::vector<uint8_t>*>(ctx);
    out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
}

TEST(Image, PixelsOutsideThePictureAreIgnored) {
    Image img(3, 2, Color{0, 0, 1, 1});
    img.set(2, 1, {1, 0, 0, 0.5f});
    img.set(-1, 0, WHITE);
    // Columns run from 0 to 2, so x = 3 is the first one outside, just as -1 is on the other side.
    img.set(3, 0, WHITE);
    EXPECT_EQ(img.get(0, 0), (Color{0, 0, 1, 1}));
    // 0.5 falls between two 8-bit levels (127.5 of 255), so the value read back may be off by up
    // to one level.
    EXPECT_NEAR(img.get(2, 1).a, 0.5f, 1.0f / 255);
    EXPECT_EQ(img.get(5, 5), TRANSPARENT);
    EXPECT_TRUE(Image(0, 4).empty());
    EXPECT_TRUE(Image(-2, 4).empty());
}

TEST(Image, PngRoundTripKeepsEveryPixelAndAlpha) {
    Image img(5, 4);
    for (int y = 0; y < 4; ++y) {
        // Red and green run the full range from 0 to 1, and alpha alternates between opaque and a
        // quarter, so colour under partial alpha must survive too.
        for (int x = 0; x < 5; ++x) img.set(x, y, {x / 4.0f, y / 3.0f, 0.5f, (x + y) % 2 ? 1.0f : 0.25f});
    }
    const std::string path = test::temp_path("roundtrip.png");
    ASSERT_TRUE(write_png(img, path));
    const auto back = load_image(path);
    ASSERT_TRUE(back.has_value());
    ASSERT_EQ(back->width(), 5);
    // Compares the stored bytes, 5 * 4 pixels of 4 bytes each, so the match is exact.
    EXPECT_TRUE(std::equal(img.data(), img.data() + 5 * 4 * 4, back->data()));
    EXPECT_FALSE(write_png(Image(), test::temp_path("empty.png")));
}

TEST(Image, JpegDecodesCloseToTheOriginal) {
    std::vector<uint8_t> rgb(32 * 16 * 3);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &rgb[(y * 32 + x) * 3];
            // Reddish on the left half, bluish on the right. The change at x = 16 falls on a
            // boundary of JPEG's 8 pixel blocks.
            p[0] = x < 16 ? 230 : 20, p[1] = 40, p[2] = x < 16 ? 30 : 220;
        }
    }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(collect, &jpeg, 32, 16, 3, rgb.data(), 95));
    const auto img = decode_image(jpeg);
    ASSERT_TRUE(img.has_value());
    // Sampled well away from the colour change, with a wide tolerance, because JPEG is lossy.
    EXPECT_TRUE(test::near_colour(*img, 4, 8, {230 / 255.0f, 40 / 255.0f, 30 / 255.0f, 1}, 12));
    EXPECT_TRUE(test::near_colour(*img, 28, 8, {20 / 255.0f, 40 / 255.0f, 220 / 255.0f, 1}, 12));
}

TEST(Image, MissingAndBrokenFilesAreNothing) {
    SimulatedEngine sim;  // a quiet log to read back
    EXPECT_FALSE(load_image("/nonexistent/picture.png").has_value());
    EXPECT_FALSE(sim.log().contains("picture.png"));  // missing is not an error
    const std::string bad = test::temp_path("broken.png");
    // The bytes open with the PNG signature, so the file looks like a PNG but has no valid content
    // after it. The stream is a temporary that closes at the end of this statement, so the data is
    // on disk before the load; binary mode keeps the line endings in the signature intact.
    std::ofstream(bad, std::ios::binary) << "\x89PNG\r\n\x1a\n this is no picture";
    EXPECT_FALSE(load_image(bad).has_value());
    EXPECT_TRUE(sim.log().contains("broken.png"));
    EXPECT_FALSE(decode_image({}).has_value());
}

TEST(Image, GradientsPlaceTheirStops) {
    const Color two[2] = {BLACK, WHITE};
    const Image v = linear_gradient(4, 101, two, {});
    // Without stops the colours spread evenly, and a pixel is sampled at its centre: row 0 of 101
    // lies at 0.5 / 101 = 0.005, not at 0.
    EXPECT_NEAR(v.get(0, 0).r, 0.005f, 0.01f);
    EXPECT_NEAR(v.get(0, 50).r, 0.5f, 0.01f);
    EXPECT_NEAR(v.get(0, 100).r, 0.995f, 0.01f);
    const Color three[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const float stops[3] = {0, 0.8f, 1};
    const Image s = linear_gradient(100, 1, three, stops, {0, 0.5f}, {1, 0.5f});
    EXPECT_NEAR(s.get(40, 0).r, 0.5f, 0.02f);  // half way to the stop at 0.8
    // Pixel 90 has its centre at 0.905, which is (0.905 - 0.8) / 0.2 = 0.525 of the way from green
    // to blue.
    EXPECT_NEAR(s.get(90, 0).b, 0.5f, 0.06f);
    const Image r = radial_gradient(64, 64, two, {}, {0.5f, 0.5f}, 0.5f);
    EXPECT_LT(r.get(32, 32).r, 0.05f);
    // The corner is about 0.7 from the centre in units of the picture's size, and the gradient
    // ends at 0.5.
    EXPECT_GT(r.get(0, 0).r, 0.99f);  // beyond reach: the last colour
}

TEST(ImageRender, MipmapsAverageAPictureDrawnMuchSmaller) {
    Image checker(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) checker.set(x, y, (x + y) % 2 ? WHITE : BLACK);
    }
    const Image img = test::render_frame(32, 16, [&](Canvas& c) {
        c.draw_picture(c.make_picture(checker, {true, true, false}), {0, 0, 16, 16});
        c.draw_picture(c.make_picture(checker, {false, false, false}), {16, 0, 16, 16});
    });
    // One-pixel checks shrunk 16 times: mipmaps give even grey; point sampling gives black or white.
    int grey = 0, extreme = 0;
    for (int y = 2; y < 14; ++y) {
        // The outer two pixels of each 16 pixel square are skipped, so its borders cannot affect
        // the result; 12 * 12 = 144 remain, and all of them must pass.
        for (int x = 2; x < 14; ++x) grey += std::fabs(img.get(x, y).r - 0.5f) < 0.08f;
        for (int x = 18; x < 30; ++x) extreme += std::fabs(img.get(x, y).r - 0.5f) > 0.4f;
    }
    EXPECT_EQ(grey, 144);
    EXPECT_EQ(extreme, 144);
}

TEST(BuildInfo, FactsOfThisDesktopBuild) {
    EXPECT_FALSE(is_web_build());
    EXPECT_FALSE(is_mobile_build());
    EXPECT_EQ(os_name(), "Linux");
    EXPECT_TRUE(has_worker_threads());
#ifdef NDEBUG
    // The expected answer follows NDEBUG, the macro that also turns assert off, so the test holds
    // in both kinds of build.
    EXPECT_FALSE(is_debug_build());
#else
    EXPECT_TRUE(is_debug_build());
#endif
    EXPECT_FALSE(default_race_server().empty());
    EXPECT_FALSE(version_text().empty());
}

TEST(PlatformLoop, FramesDriveTheSchedulerAndItsTimers) {
    struct Waiter final : App {
        bool timer_fired = false;
        uint64_t frames_at_timer = 0, scheduler_frames = 0;
        TimerId id = 0;
        void start(Platform& p) override {
            id = scheduler().after(0, [this, &p] {
                timer_fired = true;
                frames_at_timer = p.frame_count();
            });
        }
        void frame(Platform& p, Canvas&, double) override {
            scheduler_frames = scheduler().frame_count();
            // The count is 0 in the first call, so quitting at 2 makes this the third frame.
            if (p.frame_count() >= 2) p.quit();
        }
    } app;
    // The scheduler is shared and may already have counted frames in earlier tests, so only the
    // difference is checked.
    const uint64_t before = scheduler().frame_count();
    AppOptions o;
    o.width = 16;
    o.height = 16;
    o.headless = true;
    o.audio = false;
    ASSERT_EQ(run_app(app, o), 0);
    // Needed beside the next check, because frames_at_timer starts at 0 and would look right even
    // if the timer had not run.
    EXPECT_TRUE(app.timer_fired);
    EXPECT_EQ(app.frames_at_timer, 0u);  // due at once: it ran as the first frame began
    // Read inside the third frame, where the platform's count is still 2: the scheduler counts a
    // frame before the app's frame call.
    EXPECT_EQ(app.scheduler_frames - before, 3u);
}

}  // namespace
}  // namespace engine
