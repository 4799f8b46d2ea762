#pragma once
// net/http_channel: one keep-alive HTTP connection to the race server that sends JSON POSTs
// and hands back the raw answer, without ever blocking a frame.
//
//   HttpChannel channel(engine::scheduler());
//   HttpAnswer a = co_await channel.post("http://127.0.0.1:4173", "/api/poll", body, 6.0);
//
// Requests on one channel run strictly one after another: a caller that arrives while another
// request is under way waits for it, within its own deadline. One deadline covers everything:
// queueing, connecting, sending and reading. A connection idle for more than IDLE_RECONNECT_MS
// is not reused (servers and routers drop quiet connections, and a dead one would cost a failed
// request); it is also dropped when the target changes and after every failed request.
//
// Failures are answers, never errors: a non-zero `result` (engine/http_client.h), status 0 and
// an empty body. An HTTP error status comes back as HTTP_SUCCESS with the server's body.
// Destroying a waiting post (its task) aborts its request and frees the channel.
//
// The channel owns its connection and must outlive the tasks that post through it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/http_client.h"
#include "engine/scheduler.h"
#include "engine/task.h"

// Scheme, host and port of a base URL such as "https://example.org:4173".
struct HttpTarget {
    std::string scheme_host;  // "http://" or "https://" followed by the host
    int port = -1;            // -1: the scheme's default port

    friend bool operator==(const HttpTarget&, const HttpTarget&) = default;
};

class HttpChannel {
public:
    static constexpr double IDLE_RECONNECT_MS = 4000;

    explicit HttpChannel(Scheduler& scheduler,
                         std::unique_ptr<HttpConnection> connection = HttpConnection::create());
    HttpChannel(const HttpChannel&) = delete;
    HttpChannel& operator=(const HttpChannel&) = delete;

    // POSTs body (JSON) to base_url + path and gives the answer; see the header comment.
    Task<HttpAnswer> post(std::string base_url, std::string path, std::string body,
                          double timeout_seconds);
    // Closes the connection at once; the next post reconnects.
    void close();

    // A request is under way.
    bool busy() const { return _busy; }

    // Reads a base URL: blanks trimmed, one trailing "/" removed, "https://" or else http; no
    // path allowed; a valid number after the last ":" is the port. Empty when unusable.
    static std::optional<HttpTarget> parse_target(std::string_view base_url);

private:
    Task<HttpAnswer> _send(std::string base_url, std::string path, std::string body,
                           double deadline);
    double _now() const { return _scheduler->clock().monotonic_ms(); }

    Scheduler* _scheduler;
    std::unique_ptr<HttpConnection> _connection;
    HttpTarget _target;
    bool _connected = false;  // the connection has carried a request and was left open
    bool _busy = false;
    double _last_used = 0;    // when the last request finished, successfully or not
};
