// The canvas device on GLES 3.0 / WebGL 2. Implements: textures (RGBA8 premultiplied on upload,
// R8 for glyph atlases, optional mipmaps), layer targets, coverage masks for shaped clips (R8
// targets, one per clip depth and target), the frame framebuffer,
// one streamed vertex and index buffer per frame, the batched uber shader (solid, textured,
// signed-distance glyph), the colour filter and vignette shaders, and the backdrop (copy,
// two-pass Gaussian blur, tinted composite). Redundant binds are skipped.
#include "engine/canvas_gl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/engine.h"
#include "engine/gl_headers.h"

namespace engine {

namespace {

constexpr const char* VS_BATCH = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_param;
uniform vec2 u_target;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_param;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_param = a_param;
    gl_Position = vec4(a_pos / u_target * 2.0 - 1.0, 0.0, 1.0);
}
)";

// kind (param.x * 255): 0 solid, 1 texture, 2 distance-field glyph (edge param.y, soften param.z).
constexpr const char* FS_BATCH = R"(#version 300 es
precision mediump float;
uniform sampler2D u_tex;
uniform sampler2D u_mask;
uniform float u_masked;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_param;
out vec4 o_color;
void main() {
    vec4 t = texture(u_tex, v_uv);
    float w = fwidth(t.r) * 0.75 + v_param.z;
    float kind = v_param.x * 255.0;
    if (kind < 0.5) {
        o_color = v_color;
    } else if (kind < 1.5) {
        o_color = t * v_color;
    } else {
        o_color = v_color * smoothstep(v_param.y - w, v_param.y + w, t.r);
    }
    if (u_masked > 0.5) o_color *= texelFetch(u_mask, ivec2(gl_FragCoord.xy), 0).r;
}
)";

// Hue rotation and saturation as one colour matrix (built on the CPU), then contrast and
// brightness, each step clamped like the CSS filter chain; then the fade toward the bottom.
constexpr const char* FS_FILTER = R"(#version 300 es
precision mediump float;
uniform sampler2D u_tex;
uniform mat3 u_matrix;
uniform vec2 u_contrast_brightness;
uniform float u_mask_from;
uniform sampler2D u_mask;
uniform float u_masked;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_param;
out vec4 o_color;
void main() {
    vec4 t = texture(u_tex, v_uv);
    vec3 c = t.a > 0.0 ? t.rgb / t.a : vec3(0.0);
    c = clamp(u_matrix * c, 0.0, 1.0);
    c = clamp((c - 0.5) * u_contrast_brightness.x + 0.5, 0.0, 1.0);
    c = clamp(c * u_contrast_brightness.y, 0.0, 1.0);
    float fade = 1.0;
    if (u_mask_from < 1.0) fade = 1.0 - clamp((v_param.w - u_mask_from) / max(1.0 - u_mask_from, 0.001), 0.0, 1.0);
    o_color = vec4(c * t.a, t.a) * v_color * fade;
    if (u_masked > 0.5) o_color *= texelFetch(u_mask, ivec2(gl_FragCoord.xy), 0).r;
}
)";

// Darkens within a band along every edge: the band is half the shorter side deep, so the
// falloff looks the same on tall and wide rectangles; corners get the most. Without a texture
// it lays black at that alpha over what is there; with one (kind 1) it darkens the picture it
// draws by the same amount, which for an opaque picture is the same result in one pass.
constexpr const char* FS_VIGNETTE = R"(#version 300 es
precision mediump float;
uniform vec2 u_rect;
uniform float u_strength;
uniform sampler2D u_tex;
uniform sampler2D u_mask;
uniform float u_masked;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_param;
out vec4 o_color;
void main() {
    vec2 size = max(u_rect, vec2(1.0));
    float band = 0.5 * min(size.x, size.y);
    vec2 q = abs(v_param.zw - 0.5) * size;
    float d = length(max(q - (size * 0.5 - band), 0.0)) / band;
    float a = u_strength * smoothstep(0.15, 1.45, d);
    if (v_param.x * 255.0 > 0.5) {
        vec4 t = texture(u_tex, v_uv) * v_color;
        o_color = vec4(t.rgb * (1.0 - a), t.a);
    } else {
        o_color = vec4(0.0, 0.0, 0.0, a);
    }
    if (u_masked > 0.5) o_color *= texelFetch(u_mask, ivec2(gl_FragCoord.xy), 0).r;
}
)";

// Draws a clip shape's coverage into a mask, times the mask of the clip it lies within.
constexpr const char* FS_MASK = R"(#version 300 es
precision mediump float;
uniform sampler2D u_mask;
uniform float u_masked;
in vec4 v_color;
out vec4 o_color;
void main() {
    float k = v_color.a;
    if (u_masked > 0.5) k *= texelFetch(u_mask, ivec2(gl_FragCoord.xy), 0).r;
    o_color = vec4(k);
}
)";

constexpr const char* VS_QUAD = R"(#version 300 es
layout(location = 0) in vec2 a_pos;
uniform vec4 u_ndc;
void main() { gl_Position = vec4(u_ndc.xy + a_pos * u_ndc.zw, 0.0, 1.0); }
)";

constexpr const char* FS_BLUR = R"(#version 300 es
precision mediump float;
uniform sampler2D u_tex;
uniform vec2 u_step;
uniform vec2 u_inv_size;
uniform vec4 u_clamp;
uniform float u_weight[25];
uniform int u_radius;
out vec4 o_color;
void main() {
    vec2 base = gl_FragCoord.xy * u_inv_size;
    // The loop runs over the radius only: a fixed 49-step loop with skipped steps still costs
    // every step's fetch on a SIMD rasteriser (and on software GL, seconds per dialog). The
    // Gaussian's weights come made (blur_weights), not one exp per step of every fragment.
    int n = min(u_radius, 24);
    vec4 sum = texture(u_tex, clamp(base, u_clamp.xy, u_clamp.zw)) * u_weight[0];
    for (int i = 1; i <= n; ++i) {
        vec2 d = u_step * float(i);
        sum += (texture(u_tex, clamp(base + d, u_clamp.xy, u_clamp.zw)) +
                texture(u_tex, clamp(base - d, u_clamp.xy, u_clamp.zw))) * u_weight[i];
    }
    o_color = sum;
}
)";

constexpr const char* FS_BACKDROP = R"(#version 300 es
precision mediump float;
uniform sampler2D u_tex;
uniform vec2 u_origin;
uniform vec2 u_inv_size;
uniform vec4 u_clamp;
uniform vec4 u_tint;
uniform sampler2D u_prev;
uniform sampler2D u_mask;
uniform float u_masked;
out vec4 o_color;
void main() {
    vec2 uv = clamp((gl_FragCoord.xy - u_origin) * u_inv_size, u_clamp.xy, u_clamp.zw);
    o_color = texture(u_tex, uv) * (1.0 - u_tint.a) + u_tint;
    // Under a shaped clip, what lies outside keeps its unblurred self.
    if (u_masked > 0.5) {
        float k = texelFetch(u_mask, ivec2(gl_FragCoord.xy), 0).r;
        o_color = mix(texelFetch(u_prev, ivec2(gl_FragCoord.xy - u_origin), 0), o_color, k);
    }
}
)";

// The blur shader's weights, centre first, for the texels 0..radius away on either side: one
// Gaussian, normalised so that the centre and both sides sum to one.
using BlurWeights = std::array<float, 25>;
BlurWeights blur_weights(float sigma, int radius) {
    BlurWeights w{};
    float total = 0;
    for (int i = 0; i <= radius; ++i) {
        w[i] = std::exp(-float(i * i) / (2.0f * sigma * sigma));
        total += i == 0 ? w[i] : 2 * w[i];
    }
    for (int i = 0; i <= radius; ++i) w[i] /= total;
    return w;
}

GLuint compile(GLenum type, const char* src) {
    const GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        glGetShaderInfoLog(s, sizeof info, nullptr, info);
        log_error(std::string("canvas_gl: shader does not compile: ") + info);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

GLuint link(const char* vs, const char* fs) {
    const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    if (!v || !f) return 0;
    const GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[1024] = {};
        glGetProgramInfoLog(p, sizeof info, nullptr, info);
        log_error(std::string("canvas_gl: program does not link: ") + info);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> loc;
    GLint at(const char* name) {
        auto it = loc.find(name);
        if (it != loc.end()) return it->second;
        const GLint l = glGetUniformLocation(id, name);
        loc.emplace(name, l);
        return l;
    }
};

struct Tex {
    GLuint tex = 0;
    int w = 0, h = 0;
    TextureFormat format = TextureFormat::RGBA8;
    bool mipmaps = false;
    GLuint fbo = 0;  // targets only
};

// Colour matrix of CSS hue-rotate(deg) followed by saturate(s), column-major for glUniformMatrix3fv.
void hue_saturation_matrix(float hue_deg, float s, float out[9]) {
    const float a = hue_deg * std::numbers::pi_v<float> / 180, c = std::cos(a), n = std::sin(a);
    const float h[9] = {  // row-major
        0.213f + c * 0.787f - n * 0.213f, 0.715f - c * 0.715f - n * 0.715f, 0.072f - c * 0.072f + n * 0.928f,
        0.213f - c * 0.213f + n * 0.143f, 0.715f + c * 0.285f + n * 0.140f, 0.072f - c * 0.072f - n * 0.283f,
        0.213f - c * 0.213f - n * 0.787f, 0.715f - c * 0.715f + n * 0.715f, 0.072f + c * 0.928f + n * 0.072f};
    const float sm[9] = {
        0.213f + 0.787f * s, 0.715f - 0.715f * s, 0.072f - 0.072f * s,
        0.213f - 0.213f * s, 0.715f + 0.285f * s, 0.072f - 0.072f * s,
        0.213f - 0.213f * s, 0.715f - 0.715f * s, 0.072f + 0.928f * s};
    for (int r = 0; r < 3; ++r) {
        for (int col = 0; col < 3; ++col) {
            float v = 0;
            for (int k = 0; k < 3; ++k) v += sm[r * 3 + k] * h[k * 3 + col];
            out[col * 3 + r] = v;
        }
    }
}

class GlDevice final : public RenderDevice {
public:
    GlDevice();
    ~GlDevice() override;

    uint32_t create_texture(int w, int h, TextureFormat format, const uint8_t* pixels,
                            const PictureOptions& options) override;
    void update_texture(uint32_t id, int x, int y, int w, int h, const uint8_t* pixels) override;
    void destroy_texture(uint32_t id) override;
    uint32_t create_target(int w, int h) override;
    void submit(const FrameData& frame) override;
    Image read_frame() override;
    void present(int window_px_w, int window_px_h) override;
    void finish() override { glFinish(); }

private:
    bool _make_target(Tex& t, int w, int h, bool single_channel = false);
    Tex& _mask(uint32_t target, uint8_t depth);
    void _use_mask(Program& p, uint32_t target, uint8_t depth);
    void _clip_push(const Command& c);
    void _free(Tex& t);
    void _free_doomed();
    void _bind_target(uint32_t id);
    void _apply(const DrawState& s);
    void _backdrop(const Command& c);
    void _draw_quad(Program& p, float x, float y, float w, float h, int target_w, int target_h);

    bool _ok = false;
    Program _batch, _filter, _vignette, _blur, _backdrop_prog, _mask_prog;
    GLuint _vao = 0, _vbo = 0, _ibo = 0, _quad_vao = 0, _quad_vbo = 0;
    GLuint _white = 0;
    std::unordered_map<uint32_t, Tex> _tex;
    std::vector<uint32_t> _doomed;  // destroyed, freed after the next submit
    uint32_t _next = 1;
    Tex _frame;                 // the frame target (id 0)
    Tex _scratch_a, _scratch_b, _scratch_c;  // backdrop: the copy, half blurred, blurred
    std::map<std::pair<uint32_t, uint8_t>, Tex> _masks;  // (target, clip depth) -> coverage
    uint32_t _target = 0;
    int _tw = 0, _th = 0;       // current target size
    // Redundant-state filters.
    GLuint _bound_prog = UINT32_MAX, _bound_tex = UINT32_MAX;
    int _blend = -1;
};

GlDevice::GlDevice() {
    _batch.id = link(VS_BATCH, FS_BATCH);
    _filter.id = link(VS_BATCH, FS_FILTER);
    _vignette.id = link(VS_BATCH, FS_VIGNETTE);
    _blur.id = link(VS_QUAD, FS_BLUR);
    _backdrop_prog.id = link(VS_QUAD, FS_BACKDROP);
    _mask_prog.id = link(VS_BATCH, FS_MASK);
    _ok = _batch.id && _filter.id && _vignette.id && _blur.id && _backdrop_prog.id && _mask_prog.id;
    // Texture units: 0 the picture, 1 the clip mask, 2 the backdrop's unblurred copy.
    for (Program* p : {&_batch, &_filter, &_vignette, &_blur, &_backdrop_prog, &_mask_prog}) {
        if (!p->id) continue;
        glUseProgram(p->id);
        glUniform1i(p->at("u_tex"), 0);
        glUniform1i(p->at("u_mask"), 1);
        glUniform1i(p->at("u_prev"), 2);
    }
    glUseProgram(0);

    glGenVertexArrays(1, &_vao);
    glBindVertexArray(_vao);
    glGenBuffers(1, &_vbo);
    glGenBuffers(1, &_ibo);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, rgba)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, kind)));

    glGenVertexArrays(1, &_quad_vao);
    glBindVertexArray(_quad_vao);
    glGenBuffers(1, &_quad_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, _quad_vbo);
    const float unit[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    glBufferData(GL_ARRAY_BUFFER, sizeof unit, unit, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindVertexArray(0);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (!_ok) log_error("canvas_gl: shaders unavailable; frames stay blank");
}

GlDevice::~GlDevice() {
    for (auto& [id, t] : _tex) _free(t);
    _free(_frame);
    _free(_scratch_a);
    _free(_scratch_b);
    _free(_scratch_c);
    for (auto& [key, m] : _masks) _free(m);
    for (Program* p : {&_batch, &_filter, &_vignette, &_blur, &_backdrop_prog, &_mask_prog}) glDeleteProgram(p->id);
    glDeleteBuffers(1, &_vbo);
    glDeleteBuffers(1, &_ibo);
    glDeleteBuffers(1, &_quad_vbo);
    glDeleteVertexArrays(1, &_vao);
    glDeleteVertexArrays(1, &_quad_vao);
    glDeleteTextures(1, &_white);
}

void GlDevice::_free(Tex& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.tex) glDeleteTextures(1, &t.tex);
    t = Tex{};
}

uint32_t GlDevice::create_texture(int w, int h, TextureFormat format, const uint8_t* pixels,
                                  const PictureOptions& options) {
    if (w <= 0 || h <= 0) return 0;
    Tex t;
    t.w = w, t.h = h, t.format = format, t.mipmaps = options.mipmaps;
    glGenTextures(1, &t.tex);
    glBindTexture(GL_TEXTURE_2D, t.tex);
    _bound_tex = t.tex;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (format == TextureFormat::R8) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    } else if (options.premultiplied) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    } else {
        // Premultiplied texels filter and mipmap without dark fringes around transparent parts.
        std::vector<uint8_t> pm(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pm.size(); i += 4) {
            const unsigned a = pixels[i + 3];
            pm[i] = static_cast<uint8_t>((pixels[i] * a + 127) / 255);
            pm[i + 1] = static_cast<uint8_t>((pixels[i + 1] * a + 127) / 255);
            pm[i + 2] = static_cast<uint8_t>((pixels[i + 2] * a + 127) / 255);
            pm[i + 3] = static_cast<uint8_t>(a);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pm.data());
    }
    const GLint mag = options.linear ? GL_LINEAR : GL_NEAREST;
    GLint min = mag;
    if (options.mipmaps) {
        // A sprite sheet stops where a mipmap texel would mix neighbouring cells.
        if (options.mip_levels > 0) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, options.mip_levels);
        glGenerateMipmap(GL_TEXTURE_2D);
        min = options.linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    const GLint wrap = options.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const uint32_t id = _next++;
    _tex.emplace(id, t);
    return id;
}

void GlDevice::update_texture(uint32_t id, int x, int y, int w, int h, const uint8_t* pixels) {
    auto it = _tex.find(id);
    if (it == _tex.end() || it->second.fbo) return;
    Tex& t = it->second;
    glBindTexture(GL_TEXTURE_2D, t.tex);
    _bound_tex = t.tex;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (t.format == TextureFormat::R8) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, pixels);
    } else {
        std::vector<uint8_t> pm(pixels, pixels + static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pm.size(); i += 4) {
            const unsigned a = pm[i + 3];
            for (int k = 0; k < 3; ++k) pm[i + k] = static_cast<uint8_t>((pm[i + k] * a + 127) / 255);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pm.data());
    }
    if (t.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
}

// A picture let go while its frame is still being recorded must survive until that frame is
// drawn, so textures are freed after the next submit.
void GlDevice::destroy_texture(uint32_t id) { _doomed.push_back(id); }

void GlDevice::_free_doomed() {
    for (const uint32_t id : _doomed) {
        auto it = _tex.find(id);
        if (it == _tex.end()) continue;
        if (_bound_tex == it->second.tex) _bound_tex = UINT32_MAX;
        _free(it->second);
        _tex.erase(it);
        // The masks that clipped drawing into a layer go with it.
        for (auto m = _masks.begin(); m != _masks.end();) {
            if (m->first.first == id) {
                _free(m->second);
                m = _masks.erase(m);
            } else {
                ++m;
            }
        }
    }
    _doomed.clear();
}

bool GlDevice::_make_target(Tex& t, int w, int h, bool single_channel) {
    _free(t);
    t.w = w, t.h = h;
    t.format = single_channel ? TextureFormat::R8 : TextureFormat::RGBA8;
    glActiveTexture(GL_TEXTURE0);
    glGenTextures(1, &t.tex);
    glBindTexture(GL_TEXTURE_2D, t.tex);
    _bound_tex = UINT32_MAX;
    if (single_channel) glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    else glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.tex, 0);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    _target = UINT32_MAX;
    if (!ok) log_error("canvas_gl: cannot make a " + std::to_string(w) + "x" + std::to_string(h) + " target");
    return ok;
}

uint32_t GlDevice::create_target(int w, int h) {
    if (w <= 0 || h <= 0) return 0;
    Tex t;
    if (!_make_target(t, w, h)) {
        _free(t);
        return 0;
    }
    // Start transparent, so a layer drawn before it was ever filled shows nothing.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    const uint32_t id = _next++;
    _tex.emplace(id, t);
    return id;
}

void GlDevice::_bind_target(uint32_t id) {
    if (id == _target) return;
    const Tex* t = &_frame;
    if (id != 0) {
        auto it = _tex.find(id);
        if (it == _tex.end() || !it->second.fbo) return;
        t = &it->second;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glViewport(0, 0, t->w, t->h);
    _target = id;
    _tw = t->w;
    _th = t->h;
}

Tex& GlDevice::_mask(uint32_t target, uint8_t depth) {
    Tex& m = _masks[{target, depth}];
    if (m.w != _tw || m.h != _th || !m.fbo) _make_target(m, _tw, _th, true);
    return m;
}

// Points unit 1 at the mask of this clip depth on the target (or turns masking off). Every
// depth in use was drawn by its push, so looking it up never makes one in the middle of a draw.
void GlDevice::_use_mask(Program& p, uint32_t target, uint8_t depth) {
    const auto found = depth > 0 ? _masks.find({target, depth}) : _masks.end();
    const bool on = found != _masks.end() && found->second.fbo;
    glUniform1f(p.at("u_masked"), on ? 1.0f : 0.0f);
    // Unmasked, the unit gets the white texel rather than keeping the last mask: that mask may
    // be the target being drawn now (the next clip push at its depth), which WebGL refuses as a
    // feedback loop, dropping the draw, even though the shader never reads it.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, on ? found->second.tex : _white);
    glActiveTexture(GL_TEXTURE0);
}

void GlDevice::_apply(const DrawState& s) {
    Program* p = &_batch;
    if (s.effect == Effect::COLOR_FILTER) p = &_filter;
    if (s.effect == Effect::VIGNETTE) p = &_vignette;
    if (_bound_prog != p->id) {
        glUseProgram(p->id);
        _bound_prog = p->id;
    }
    glUniform2f(p->at("u_target"), static_cast<float>(_tw), static_cast<float>(_th));
    if (s.effect == Effect::COLOR_FILTER) {
        float m[9];
        hue_saturation_matrix(s.filter.hue_deg, s.filter.saturation, m);
        glUniformMatrix3fv(p->at("u_matrix"), 1, GL_FALSE, m);
        glUniform2f(p->at("u_contrast_brightness"), s.filter.contrast, s.filter.brightness);
        glUniform1f(p->at("u_mask_from"), s.filter.mask_from);
    } else if (s.effect == Effect::VIGNETTE) {
        glUniform2f(p->at("u_rect"), s.rect_size.x, s.rect_size.y);
        glUniform1f(p->at("u_strength"), s.strength);
    }
    GLuint tex = _white;
    if (s.texture) {
        auto it = _tex.find(s.texture);
        if (it != _tex.end()) tex = it->second.tex;
    }
    if (tex != _bound_tex) {
        glBindTexture(GL_TEXTURE_2D, tex);
        _bound_tex = tex;
    }
    const int blend = static_cast<int>(s.blend);
    if (blend != _blend) {
        glEnable(GL_BLEND);
        switch (s.blend) {
            case Blend::NORMAL:
                glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case Blend::MULTIPLY:  // dst * src + dst * (1 - src alpha), premultiplied
                glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                break;
            case Blend::ADDITIVE:
                glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE);
                break;
        }
        _blend = blend;
    }
    if (s.scissor) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(s.scissor_rect.x, s.scissor_rect.y, s.scissor_rect.w, s.scissor_rect.h);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    _use_mask(*p, _target, s.clip_depth);
}

// The mask of depth d + 1 is the shape's antialiased coverage times the mask of depth d. It is
// drawn into a target of its own, so the drawing it clips is never touched.
void GlDevice::_clip_push(const Command& c) {
    const uint32_t target = _target;
    const uint8_t depth = c.state.clip_depth;
    if (depth == 255 || target == UINT32_MAX) return;
    Tex& dst = _mask(target, static_cast<uint8_t>(depth + 1));
    glBindFramebuffer(GL_FRAMEBUFFER, dst.fbo);
    glViewport(0, 0, dst.w, dst.h);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    _blend = -1;
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(_mask_prog.id);
    _bound_prog = _mask_prog.id;
    glUniform2f(_mask_prog.at("u_target"), static_cast<float>(_tw), static_cast<float>(_th));
    _use_mask(_mask_prog, target, depth);
    if (c.count) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.count), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<uintptr_t>(c.first) * sizeof(uint32_t)));
    }
    _target = UINT32_MAX;
    _bind_target(target);
}

void GlDevice::submit(const FrameData& frame) {
    if (frame.width <= 0 || frame.height <= 0) return _free_doomed();
    if (_frame.w != frame.width || _frame.h != frame.height || !_frame.fbo) {
        _make_target(_frame, frame.width, frame.height);
    }
    if (!_ok) return _free_doomed();
    _target = UINT32_MAX;
    _bound_prog = UINT32_MAX;
    _blend = -1;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glActiveTexture(GL_TEXTURE0);

    // The whole frame's geometry goes up in one upload each.
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.vertices.size() * sizeof(Vertex)),
                 frame.vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.indices.size() * sizeof(uint32_t)),
                 frame.indices.data(), GL_STREAM_DRAW);

    for (const Command& c : frame.commands) {
        switch (c.kind) {
            case CommandKind::TARGET:
                _bind_target(c.target);
                if (c.clear) {
                    glDisable(GL_SCISSOR_TEST);
                    const Color& k = c.clear_color;
                    glClearColor(k.r * k.a, k.g * k.a, k.b * k.a, c.target == 0 ? 1.0f : k.a);
                    glClear(GL_COLOR_BUFFER_BIT);
                }
                break;
            case CommandKind::DRAW:
                if (!c.count) break;
                _apply(c.state);
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(c.count), GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(c.first) * sizeof(uint32_t)));
                break;
            case CommandKind::CLIP_PUSH: _clip_push(c); break;
            case CommandKind::CLIP_POP: break;  // the mask one level down is still there
            case CommandKind::BACKDROP:
                _backdrop(c);
                glBindVertexArray(_vao);
                break;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    _free_doomed();
}

void GlDevice::_draw_quad(Program& p, float x, float y, float w, float h, int target_w, int target_h) {
    glUniform4f(p.at("u_ndc"), x / target_w * 2 - 1, y / target_h * 2 - 1, w / target_w * 2, h / target_h * 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// Copies the target under the rectangle (a), blurs the copy horizontally (b) then vertically
// (c), and lays it back with the tint on top; under a shaped clip the copy fills in what lies
// outside the mask. Into a layer, the copy may be smaller (c.scale a side, filtered down as it
// is taken), blurred by a radius as much smaller, and is stretched back over the whole layer
// with the tint. Scratch targets grow to the largest rectangle seen and stay.
void GlDevice::_backdrop(const Command& c) {
    const IRect r = c.rect;
    if (r.w <= 0 || r.h <= 0) return;
    const uint32_t back_to = _target;
    const GLuint src_fbo = _target == 0 ? _frame.fbo : _tex[_target].fbo;
    Tex* into = nullptr;
    if (c.into) {
        auto it = _tex.find(c.into);
        if (it == _tex.end() || !it->second.fbo) return;
        into = &it->second;
    }
    const float scale = into ? c.scale : 1.0f;
    const int sw = std::max(1, static_cast<int>(std::lround(r.w * scale)));
    const int sh = std::max(1, static_cast<int>(std::lround(r.h * scale)));
    if (_scratch_a.w < sw || _scratch_a.h < sh) {
        const int w = std::max(sw, _scratch_a.w), h = std::max(sh, _scratch_a.h);
        _make_target(_scratch_a, w, h);
        _make_target(_scratch_b, w, h);
        _make_target(_scratch_c, w, h);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    _blend = -1;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src_fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _scratch_a.fbo);
    glBlitFramebuffer(r.x, r.y, r.x + r.w, r.y + r.h, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT,
                      sw == r.w && sh == r.h ? GL_NEAREST : GL_LINEAR);

    const float radius_px = c.radius_px * scale;
    const float sigma = std::max(radius_px * 0.5f, 0.5f);
    const int radius = std::clamp(static_cast<int>(std::ceil(radius_px * 1.5f)), 1, 24);
    glBindVertexArray(_quad_vao);
    glUseProgram(_blur.id);
    _bound_prog = _blur.id;
    const int taps = radius_px > 0 ? radius : 0;
    const BlurWeights weight = blur_weights(sigma, taps);
    glUniform1fv(_blur.at("u_weight"), static_cast<GLsizei>(weight.size()), weight.data());
    glUniform1i(_blur.at("u_radius"), taps);
    auto pass = [&](Tex& from, Tex& to, float sx, float sy) {
        glBindFramebuffer(GL_FRAMEBUFFER, to.fbo);
        glViewport(0, 0, to.w, to.h);
        glBindTexture(GL_TEXTURE_2D, from.tex);
        glUniform2f(_blur.at("u_step"), sx / from.w, sy / from.h);
        glUniform2f(_blur.at("u_inv_size"), 1.0f / from.w, 1.0f / from.h);
        glUniform4f(_blur.at("u_clamp"), 0.5f / from.w, 0.5f / from.h, (sw - 0.5f) / from.w, (sh - 0.5f) / from.h);
        _draw_quad(_blur, 0, 0, static_cast<float>(sw), static_cast<float>(sh), to.w, to.h);
    };
    pass(_scratch_a, _scratch_b, 1, 0);
    pass(_scratch_b, _scratch_c, 0, 1);
    _bound_tex = UINT32_MAX;

    _target = UINT32_MAX;
    if (into) {
        glBindFramebuffer(GL_FRAMEBUFFER, into->fbo);
        glViewport(0, 0, into->w, into->h);
        _tw = into->w, _th = into->h;
    } else {
        _bind_target(back_to);
    }
    glUseProgram(_backdrop_prog.id);
    _bound_prog = _backdrop_prog.id;
    glBindTexture(GL_TEXTURE_2D, _scratch_c.tex);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, _scratch_a.tex);
    glActiveTexture(GL_TEXTURE0);
    // Target pixels from the rectangle's corner to blurred texels (scaled down into a layer).
    const float ox = into ? 0.0f : static_cast<float>(r.x), oy = into ? 0.0f : static_cast<float>(r.y);
    glUniform2f(_backdrop_prog.at("u_origin"), ox, oy);
    glUniform2f(_backdrop_prog.at("u_inv_size"), scale / _scratch_c.w, scale / _scratch_c.h);
    glUniform4f(_backdrop_prog.at("u_clamp"), 0.5f / _scratch_c.w, 0.5f / _scratch_c.h,
                (sw - 0.5f) / _scratch_c.w, (sh - 0.5f) / _scratch_c.h);
    const Color& t = c.tint;
    glUniform4f(_backdrop_prog.at("u_tint"), t.r * t.a, t.g * t.a, t.b * t.a, t.a);
    if (c.state.scissor && !into) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(c.state.scissor_rect.x, c.state.scissor_rect.y, c.state.scissor_rect.w, c.state.scissor_rect.h);
    }
    if (into) glUniform1f(_backdrop_prog.at("u_masked"), 0.0f);
    else _use_mask(_backdrop_prog, _target, c.state.clip_depth);
    _draw_quad(_backdrop_prog, ox, oy, static_cast<float>(r.w), static_cast<float>(r.h), into ? into->w : _tw,
               into ? into->h : _th);
    glDisable(GL_SCISSOR_TEST);
    if (into) {
        _target = UINT32_MAX;
        _bind_target(back_to);
    }
}

Image GlDevice::read_frame() {
    if (!_frame.fbo) return {};
    Image img(_frame.w, _frame.h);
    glBindFramebuffer(GL_FRAMEBUFFER, _frame.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, _frame.w, _frame.h, GL_RGBA, GL_UNSIGNED_BYTE, img.data());
    _target = UINT32_MAX;
    // The frame is opaque; whatever alpha blending left in it means nothing on screen.
    for (size_t i = 3; i < static_cast<size_t>(_frame.w) * _frame.h * 4; i += 4) img.data()[i] = 255;
    return img;
}

void GlDevice::present(int window_px_w, int window_px_h) {
    if (!_frame.fbo || window_px_w <= 0 || window_px_h <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, _frame.fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    // Our targets keep the top row first; the window's framebuffer wants it last.
    glBlitFramebuffer(0, 0, _frame.w, _frame.h, 0, window_px_h, window_px_w, 0, GL_COLOR_BUFFER_BIT,
                      _frame.w == window_px_w && _frame.h == window_px_h ? GL_NEAREST : GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    _target = UINT32_MAX;
}

}  // namespace

std::unique_ptr<RenderDevice> make_gl_device() { return std::make_unique<GlDevice>(); }

}  // namespace engine
