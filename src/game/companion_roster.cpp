/*
 * Lookups scan the constant table for an exact id; since index_of answers 0 on a miss, only
 * is_valid tells an unknown id from "peach".
 */
#include "game/companion_roster.h"

bool CompanionRoster::is_valid(std::string_view id) {
    for (const CompanionInfo& c : COMPANIONS) {
        if (c.id == id) return true;
    }
    return false;
}

int CompanionRoster::index_of(std::string_view id) {
    for (size_t i = 0; i < COMPANIONS.size(); ++i) {
        if (COMPANIONS[i].id == id) return static_cast<int>(i);
    }
    return 0;
}

const CompanionInfo& CompanionRoster::by_id(std::string_view id) { return COMPANIONS[index_of(id)]; }
