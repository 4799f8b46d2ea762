#include "net/http_channel.h"

#include <cmath>

#include "engine/text_util.h"

namespace {

constexpr std::string_view HTTPS = "https://";
constexpr std::string_view HTTP = "http://";

// A port number: digits only, short enough to fit an int.
std::optional<int> parse_port(std::string_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    int port = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    return port;
}

HttpAnswer failure(int result) { return HttpAnswer{result, 0, {}}; }

}  // namespace

HttpChannel::HttpChannel(Scheduler& scheduler, std::unique_ptr<HttpConnection> connection)
    : _scheduler(&scheduler), _connection(std::move(connection)) {}

std::optional<HttpTarget> HttpChannel::parse_target(std::string_view base_url) {
    std::string_view text = trim_view(base_url);
    if (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const bool secure = text.starts_with(HTTPS);
    std::string_view rest = text;
    if (rest.starts_with(HTTPS)) rest.remove_prefix(HTTPS.size());
    if (rest.starts_with(HTTP)) rest.remove_prefix(HTTP.size());
    // A base URL has no path; any other scheme leaves its "://" here and fails too.
    if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;

    HttpTarget target{std::string(secure ? HTTPS : HTTP), -1};
    std::string_view host = rest;
    const size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos && colon > 0) {
        if (const auto port = parse_port(rest.substr(colon + 1))) {
            host = rest.substr(0, colon);
            target.port = *port;
        }
    }
    target.scheme_host += host;
    return target;
}

void HttpChannel::close() {
    _connection->close();
    _connected = false;
}

Task<HttpAnswer> HttpChannel::post(std::string base_url, std::string path, std::string body,
                                   double timeout_seconds) {
    // A deadline that is not a number would never pass; treat it as no time at all.
    const double allowed = std::isnan(timeout_seconds) ? 0.0 : std::trunc(timeout_seconds * 1000);
    const double deadline = _now() + allowed;
    while (_busy) {
        if (_now() > deadline) co_return failure(HTTP_TIMEOUT);
        co_await _scheduler->next_frame();
    }

    // Frees the channel however the request ends, also when the waiting task is destroyed
    // mid-request: then the half-done request is aborted with its connection.
    struct Busy {
        HttpChannel& channel;
        bool finished = false;
        explicit Busy(HttpChannel& c) : channel(c) { channel._busy = true; }
        ~Busy() {
            if (!finished) channel.close();
            channel._busy = false;
            channel._last_used = channel._now();
        }
    } busy(*this);
    HttpAnswer answer = co_await _send(std::move(base_url), std::move(path), std::move(body), deadline);
    busy.finished = true;
    co_return answer;
}

Task<HttpAnswer> HttpChannel::_send(std::string base_url, std::string path, std::string body,
                                    double deadline) {
    const std::optional<HttpTarget> target = parse_target(base_url);
    if (!target) co_return failure(HTTP_CANT_CONNECT);
    if (*target != _target) {
        close();
        _target = *target;
    }
    if (_now() - _last_used > IDLE_RECONNECT_MS) close();

    std::string url = _target.scheme_host;
    if (_target.port >= 0) url.append(":").append(std::to_string(_target.port));
    url += path;
    if (!_connection->start(HttpRequest{std::move(url), std::move(body), !_connected})) {
        close();
        co_return failure(HTTP_CONNECTION_ERROR);
    }
    while (!_connection->poll()) {
        if (_now() > deadline) {
            close();
            co_return failure(HTTP_TIMEOUT);
        }
        co_await _scheduler->next_frame();
    }
    HttpAnswer answer = _connection->take_answer();
    if (answer.result == HTTP_SUCCESS) {
        _connected = true;  // left open for the next request
    } else {
        close();
        answer = failure(answer.result);
    }
    co_return answer;
}
