// art/kit_system_fonts (desktop): installed fonts found through fontconfig.
//
// fontconfig always answers a match, substituting some default for a family it does not know,
// so a family counts as present only when the match carries that family name. Only outline
// formats the text engine reads (TrueType, CFF) are accepted.
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>

#include "art/kit_system_fonts.h"

namespace kit_fonts {
namespace {

std::string folded(std::string_view s) {
    std::string out;
    for (char ch : s) {
        if (ch != ' ' && ch != '-' && ch != '_') out += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return out;
}

// The best face fontconfig has for the family and weight; none if it would substitute another
// family (unless any_family, for the last-resort default).
std::optional<std::string> match(FcConfig* config, std::string_view family, int weight, bool any_family) {
    FcPattern* want = FcPatternCreate();
    const std::string fam(family);
    FcPatternAddString(want, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    FcPatternAddInteger(want, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddBool(want, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config, want, FcMatchPattern);
    FcDefaultSubstitute(want);
    FcResult result = FcResultNoMatch;
    FcPattern* got = FcFontMatch(config, want, &result);
    std::optional<std::string> path;
    if (got && result == FcResultMatch) {
        FcChar8* file = nullptr;
        FcChar8* got_family = nullptr;
        FcChar8* format = nullptr;
        const bool readable = FcPatternGetString(got, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                              (folded(reinterpret_cast<const char*>(format)) == "truetype" ||
                               folded(reinterpret_cast<const char*>(format)) == "cff");
        bool same = any_family;
        for (int i = 0; !same && FcPatternGetString(got, FC_FAMILY, i, &got_family) == FcResultMatch; ++i) {
            same = folded(reinterpret_cast<const char*>(got_family)) == folded(family);
        }
        if (readable && same && FcPatternGetString(got, FC_FILE, 0, &file) == FcResultMatch) {
            path = reinterpret_cast<const char*>(file);
        }
    }
    if (got) FcPatternDestroy(got);
    FcPatternDestroy(want);
    return path;
}

}  // namespace

std::optional<std::string> system_font_file(std::span<const std::string_view> families, int weight) {
    // The configuration is loaded once for the run; fontconfig keeps it as its current one.
    static FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    for (std::string_view family : families) {
        if (auto path = match(config, family, weight, false)) return path;
    }
    return match(config, "sans-serif", weight, true);
}

}  // namespace kit_fonts
