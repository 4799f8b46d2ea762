#pragma once
// engine/canvas_gl: the canvas's device on OpenGL ES 3.0 and WebGL 2.
//
// Make it after a GLES 3 / WebGL 2 context is current on this thread, and destroy it while the
// context still is; Pictures and Layers still held then become inert. It draws each frame into
// its own framebuffer (RGBA8), top row first; present() copies that to the window with a
// vertical flip, read_frame() hands it back for screenshots. Failures to compile a shader or
// make a framebuffer are logged; the device then draws nothing rather than crash.
#include <memory>

#include "engine/canvas_device.h"

namespace engine {

std::unique_ptr<RenderDevice> make_gl_device();

}  // namespace engine
