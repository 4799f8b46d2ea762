#pragma once
// art/kit_system_fonts: where the kit's font kinds find a face when the game's own file is absent.
//
// system_font_file() is the platform's lookup of installed fonts by family name and CSS weight
// (100..900): kit_system_fonts_fc.cpp asks fontconfig on the desktop, kit_system_fonts_web.cpp
// has nothing to ask and returns none. Families the system lacks are skipped; when none of them
// is installed the desktop takes fontconfig's own sans-serif at that weight, so text still shows.
// Private to the kit. Lookups are not cached here: the kit caches the fonts they lead to.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit_fonts {

// The path of an installed TrueType/OpenType face for the first family the system has.
std::optional<std::string> system_font_file(std::span<const std::string_view> families, int weight);

}  // namespace kit_fonts
