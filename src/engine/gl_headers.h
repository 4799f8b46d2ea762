#pragma once
// engine/gl_headers: the one include of the OpenGL ES 3.0 API, for the files that speak GL
// (canvas_gl.cpp and the platform backends). Desktop builds link libGLESv2 through the system's
// GL dispatch; emscripten maps the same calls onto WebGL 2. Never include this above src/engine.
#include <GLES3/gl3.h>
