#pragma once
// engine/build_info: facts about this build and the settings fixed when it was configured.
//
//   is_debug_build() ...... a debug build (the lobby shows a server field, extra logging)
//   is_mobile_build() ..... a phone build (notch insets, vibration, usage ping)
//   is_web_build() ........ the WebAssembly build running in a browser page
//   os_name() ............. "Linux", "Windows", "macOS", "Android", "iOS" or "Web"
//   has_worker_threads() .. whether std::thread works (not in a web build without pthreads)
//   default_race_server() . the race server address the room client starts with
//   usage_ping_enabled() .. whether the usage ping may be sent at all
//   version_text() ........ the game's version text ("" if the build gave none)
//
// The settings come from CMake cache variables (VANTU_RACE_SERVER, VANTU_USAGE_PING) written
// into build_info_values.cpp at configure time, so changing one recompiles a single file; the
// version text is the build stamp's (cli/build_stamp, VANTU_VERSION_TEXT), the one --version
// prints. Nothing here fails or allocates after start-up.

#include <string_view>

namespace engine {

// ---- Build facts ---------------------------------------------------------------------------
bool is_debug_build();
bool is_mobile_build();
bool is_web_build();
std::string_view os_name();
bool has_worker_threads();

// ---- Build settings ------------------------------------------------------------------------
std::string_view default_race_server();
bool usage_ping_enabled();
std::string_view version_text();

}  // namespace engine
