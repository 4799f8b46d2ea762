#pragma once
// game/companion_roster: the table of companions the player can choose from.
//
// A companion is the little animal that stands beside the launcher and carries every bubble
// from the "NEXT" pod up to it. This module is only the table: ids, shown names and species,
// the default, and the save key under which the shell keeps the player's choice. Drawing lives
// in game/companion.
//
//   if (!CompanionRoster::is_valid(saved)) saved = CompanionRoster::DEFAULT;
//   const CompanionInfo& c = CompanionRoster::by_id(saved);   // never fails
//
// Pure and constant: no state, no I/O. An unknown id is not an error: by_id() answers with the
// first companion, so a stale or hand-edited save file still shows someone.

#include <array>
#include <string_view>

struct CompanionInfo {
    std::string_view id;       // save-file and asset name: "peach"
    std::string_view name;     // shown to the player: "Peach"
    std::string_view species;  // "Dragon"
};

class CompanionRoster {
public:
    static constexpr std::array<CompanionInfo, 6> COMPANIONS{{
        {"peach", "Peach", "Dragon"},
        {"mint", "Mint", "Rabbit"},
        {"berry", "Berry", "Fox"},
        {"citrus", "Citrus", "Axolotl"},
        {"cloud", "Cloud", "Bear"},
        {"cocoa", "Cocoa", "Kitten"},
    }};
    static constexpr std::string_view DEFAULT = "peach";
    static constexpr std::string_view SAVE_KEY = "qv-companion";

    // Whether id names a companion of the table (exact, case-sensitive).
    static bool is_valid(std::string_view id);
    // The companion with that id, or the first one for any other text.
    static const CompanionInfo& by_id(std::string_view id);
    // Position of id in the table; 0 for an unknown id (the same fallback as by_id).
    static int index_of(std::string_view id);
};
