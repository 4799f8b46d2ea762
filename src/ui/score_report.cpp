// ui/score_report: the best-score report, the leaderboard's requests and the usage ping.
#include "ui/score_report.h"

#include "engine/build_info.h"
#include "engine/engine.h"
#include "engine/input.h"
#include "engine/text_util.h"

using namespace engine;

Task<void> ScoreReporter::send_score(bool force) {
    const std::string name(trim_view(_source.name()));
    const int64_t best = _source.best();
    const bool usable = utf8_length(name) >= 2 && lower_ascii(name) != "player" && best > 0;
    if (!usable || (!force && best == _reported_best)) return _post_score({}, 0);
    // Marked before sending, so a save while this one waits does not send the same best again.
    _reported_best = best;
    return _post_score(BoardScoreRequest{name, best, _source.unlocked()}, best);
}

Task<void> ScoreReporter::_post_score(BoardScoreRequest score, int64_t best) {
    if (best <= 0) co_return;
    const nlohmann::json reply = co_await _client->send(score);
    // A failed report is sent again at the next chance, unless a newer best went out meanwhile.
    if (error_of(reply) && _reported_best == best) _reported_best = -1;
}

Task<nlohmann::json> ScoreReporter::board_top(const std::string& kind, const std::string& name) {
    return _client->send(BoardTopRequest{kind, name});
}

void ScoreReporter::ping(const std::string& install_id, bool phone) {
    if (!usage_ping_enabled() || !phone || install_id.empty()) return;
    const double now = now_ms();
    if (now - _last_ping < PING_EVERY_MS) return;
    _last_ping = now;
    _tasks.start(_post_ping(PingRequest{install_id, std::string(version_text()), lower_ascii(os_name())}));
}

Task<void> ScoreReporter::_post_ping(PingRequest ping) {
    co_await _client->send(ping);  // the reply is not needed
}
