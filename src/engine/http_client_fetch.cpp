// engine/http_client in the browser: one request at a time through the browser's fetch(), which
// carries it on its own kept-alive connections to the page's origin. poll() only looks at
// whether the reply has come; nothing blocks. The browser hides why a request failed (no
// connection, refused by CORS, TLS), so every failure without a status is HTTP_CANT_CONNECT,
// and a response whose body breaks off is HTTP_NO_RESPONSE. Deadlines are the caller's.
//
// Lifetimes. A reply may come long after its connection was closed or destroyed (a slow
// network, a room left while a poll was on its way), so nothing the browser keeps may point
// into the wasm heap: each request has an id that is never used twice, the page keeps the
// request's AbortController under that id, and the reply is handed over by id. close() aborts
// the browser's request for real and forgets the id; a reply that still arrives for a forgotten
// id (the browser had already read it) finds no owner and is dropped. The request body is
// copied out of the heap when the request starts.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "engine/http_client.h"

namespace {

class FetchConnection;

// The connections waiting for a reply, by request id. Only these may be called back.
std::unordered_map<int, FetchConnection*>& waiting() {
    static std::unordered_map<int, FetchConnection*> live;
    return live;
}

int next_request_id() {
    static int last = 0;
    last = last == INT32_MAX ? 1 : last + 1;
    return last;
}

// Starts the request; its reply comes to vantu_http_done(id, ...) unless it is aborted first.
EM_JS(void, web_http_start, (int id, const char* url, const uint8_t* body, int body_size), {
    const live = Module.vantuHttp || (Module.vantuHttp = new Map());
    const abort = new AbortController();
    live.set(id, abort);
    const finish = (result, status, bytes) => {
        if (live.get(id) !== abort) return;  // aborted, or already answered
        live.delete(id);
        const n = bytes ? bytes.length : 0;
        const buf = n ? _malloc(n) : 0;
        if (n) HEAPU8.set(bytes, buf);
        try {
            Module._vantu_http_done(id, result, status, buf, n);
        } finally {
            if (buf) _free(buf);
        }
        // In a tab without frames, whoever waited for this reply goes on now.
        if (Module.vantuBackgroundTick) Module.vantuBackgroundTick();
    };
    fetch(UTF8ToString(url), {
        method: "POST",
        headers: {"Content-Type": "application/json"},
        body: HEAPU8.slice(body, body + body_size),
        signal: abort.signal,
        cache: "no-store",
    }).then((r) => r.arrayBuffer().then(
        (b) => finish(0, r.status, new Uint8Array(b)),
        () => finish(6, 0, null)  // the body broke off
    ), () => finish(2, 0, null));
});

// Aborts the request under way with this id; its reply will never be handed over.
EM_JS(void, web_http_abort, (int id), {
    const live = Module.vantuHttp;
    const abort = live && live.get(id);
    if (!abort) return;
    live.delete(id);
    abort.abort();
});

class FetchConnection final : public HttpConnection {
public:
    ~FetchConnection() override { close(); }

    bool start(const HttpRequest& request) override {
        if (_id) return false;
        _answer = HttpAnswer{};
        _done = false;
        _id = next_request_id();
        waiting()[_id] = this;
        web_http_start(_id, request.url.c_str(), reinterpret_cast<const uint8_t*>(request.body.data()),
                       static_cast<int>(request.body.size()));
        return true;
    }

    bool poll() override { return !_id || _done; }

    HttpAnswer take_answer() override {
        HttpAnswer a = std::move(_answer);
        _release();
        return a;
    }

    void close() override { _release(); }

    // The reply for this connection's request, handed over by the page.
    void answered(int result, int status, const char* data, int size) {
        _answer = {result, status, result == HTTP_SUCCESS ? std::string(data, static_cast<size_t>(size)) : std::string()};
        _done = true;
        waiting().erase(_id);
    }

private:
    void _release() {
        if (_id) {
            waiting().erase(_id);
            if (!_done) web_http_abort(_id);
        }
        _id = 0;
        _done = false;
    }

    int _id = 0;  // the request under way or answered; 0 when none
    bool _done = false;
    HttpAnswer _answer;
};

}  // namespace

std::unique_ptr<HttpConnection> HttpConnection::create() { return std::make_unique<FetchConnection>(); }

// The page hands a reply over here, by request id; an id nobody waits for is a request that was
// closed meanwhile, and its reply is dropped.
extern "C" EMSCRIPTEN_KEEPALIVE void vantu_http_done(int id, int result, int status, const char* data, int size) {
    auto it = waiting().find(id);
    if (it == waiting().end()) return;
    it->second->answered(result, status, data, size);
}
