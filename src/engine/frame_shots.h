#pragma once
// engine/frame_shots: the pictures of the rendered frame that were asked for during a frame
// (save_frame_png). Every backend keeps one and writes them once the frame is drawn, reading the
// frame back from the device a single time however many were asked for. Internal to the
// platform backends.
#include <functional>
#include <string>
#include <vector>

#include "engine/canvas_device.h"
#include "engine/image.h"

namespace engine {

class FrameShots {
public:
    // Asks for the next drawn frame as a PNG file; done (if any) hears whether it was written.
    void add(std::string path, std::function<void(bool)> done) {
        _pending.push_back({std::move(path), std::move(done)});
    }
    // Writes every pending picture of the frame just drawn on the device.
    void write(RenderDevice& device) {
        if (_pending.empty()) return;
        const Image frame = device.read_frame();
        for (Pending& p : _pending) {
            const bool ok = write_png(frame, p.path);
            if (p.done) p.done(ok);
        }
        _pending.clear();
    }

private:
    struct Pending {
        std::string path;
        std::function<void(bool)> done;
    };
    std::vector<Pending> _pending;
};

}  // namespace engine
