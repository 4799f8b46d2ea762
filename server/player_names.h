#pragma once
// server/player_names: the rules a player name must pass, in races and on the leaderboards.
//
// The game checks the same rules before it sends a name, so a refusal here is rare and means a
// modified client: the text then comes back to the player unchanged. check_player_name trims
// the name and gives either the name as it will be shown or the refusal text. Invisible,
// control and format characters are refused, and the filter reads the name's folded form.

#include <string>
#include <string_view>

constexpr int PLAYER_NAME_MIN = 2;   // characters (Unicode code points) after trimming
constexpr int PLAYER_NAME_MAX = 20;  // the name field's own limit in the game

struct NameCheck {
    std::string name;   // trimmed; empty on a refusal
    std::string error;  // set on a refusal: the text to show
    bool ok() const { return error.empty(); }
};

NameCheck check_player_name(std::string_view raw);

// The key under which a name is kept on the leaderboards (NameForms::key): NFKC and case
// folding, so "Ada", "ada" and "Ａｄａ" are one player, as the game compares them.
std::string name_key(std::string_view name);

std::string_view trim_blanks(std::string_view text);
