// art/kit_system_fonts (web): a browser page exposes no font files to the program, so there is
// nothing to look up; the kit then uses the default faces bundled in the data root.
#include "art/kit_system_fonts.h"

namespace kit_fonts {

std::optional<std::string> system_font_file(std::span<const std::string_view>, int) { return std::nullopt; }

}  // namespace kit_fonts
