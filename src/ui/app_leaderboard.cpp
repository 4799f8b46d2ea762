// ui/app_leaderboard: the shell's side of the leaderboards. It reports the best solo score
// ("board/score") and answers the leaderboard view's requests through the duel controller's
// room client, and shares the player's name between the lobby and the leaderboard.
#include "ui/app.h"

void VantuApp::set_name(const std::string& name) {
    entry_set_text(_lobby->name_input, name);
    save_value("race-name", std::string_view(name));
}

void VantuApp::report_score() { _tasks.start(report_score(false)); }

Task<void> VantuApp::report_score(bool force) {
    const std::string name = LeaderboardView::usable_name(_lobby->name_input.text);
    const int64_t best = _play->best;
    if (name.empty() || best <= 0) co_return;
    if (!force && best == _reported_best) co_return;
    // Set before sending, so a save while this one is under way does not send the same best.
    _reported_best = best;
    nlohmann::json payload = {{"name", name}, {"best", best}, {"level", _play->unlocked}};
    const nlohmann::json reply = co_await _duel->client.post(std::string("board/score"), std::move(payload));
    if (reply.is_object() && reply.contains("error")) _reported_best = -1;
}

Task<nlohmann::json> VantuApp::board_top(const std::string& kind, const std::string& name) {
    nlohmann::json payload = {{"kind", kind}, {"name", name}};
    co_return co_await _duel->client.post(std::string("board/top"), std::move(payload));
}
