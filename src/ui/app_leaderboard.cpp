// ui/app_leaderboard: the shell's side of the leaderboard view: its "board/top" requests go
// through the duel controller's room client, its score reports are the shell's send_score, and
// the name it saves is the lobby's.
#include "ui/app.h"

void VantuApp::set_name(const std::string& name) {
    entry_set_text(_lobby->name_input, name);
    save_value("race-name", std::string_view(name));
}
