#pragma once
// game/companion_table: the six companions who load the launcher: id, name and species, in the
// order the customize picker shows them. The ids name the painted atlases
// (art/companions/<id>.png) and are what the save file keeps ("qv-companion").
//
// Use: find_companion(id) to check a saved or tapped id; an id that is not in the table gives
// none, and the game then takes the first companion.

#include <array>
#include <string_view>

struct CompanionInfo {
    std::string_view id, name, species;
};

inline constexpr std::array<CompanionInfo, 6> COMPANIONS{{
    {"peach", "Peach", "Dragon"},  {"mint", "Mint", "Rabbit"}, {"berry", "Berry", "Fox"},
    {"citrus", "Citrus", "Axolotl"}, {"cloud", "Cloud", "Bear"}, {"cocoa", "Cocoa", "Kitten"},
}};

// The table's row for id, or null.
inline const CompanionInfo* find_companion(std::string_view id) {
    for (const CompanionInfo& c : COMPANIONS) if (c.id == id) return &c;
    return nullptr;
}
