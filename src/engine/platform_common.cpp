// Parts of engine/platform shared by every backend.
#include <cstdlib>

#include "engine/platform.h"

#include "engine/build_info.h"

namespace engine {

// The default, fixed by the kind of build; the web backend overrides it with a run-time check.
bool Platform::phone() const { return is_mobile_build(); }

// The three lambdas capture this, so the Clipboard must not be used after the platform is gone;
// their virtual calls reach the running backend.
Clipboard Platform::clipboard() {
    return {[this] { return clipboard_text(); }, [this](const std::string& s) { set_clipboard_text(s); },
            [this](const std::string& s, bool share, std::function<void(Offered)> done) {
                offer_text(s, share, std::move(done));
            }};
}

#ifndef __EMSCRIPTEN__
std::optional<std::string> env_var(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

void mark_startup_web(const char*) {}
#endif

}  // namespace engine
