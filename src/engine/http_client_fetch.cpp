// engine/http_client in the browser: one request at a time through emscripten's fetch, which
// the browser carries on its own kept-alive connections to the page's origin. poll() only looks
// at whether the fetch's callbacks have run; nothing blocks. The browser hides why a request
// failed (no connection, refused by CORS, TLS), so every failure without a status is
// HTTP_CANT_CONNECT, and a response cut short is HTTP_NO_RESPONSE. Deadlines are the caller's.
// Link with -sFETCH=1.
#include <emscripten/fetch.h>

#include <cstring>

#include "engine/http_client.h"

namespace {

class FetchConnection final : public HttpConnection {
public:
    ~FetchConnection() override { close(); }

    bool start(const HttpRequest& request) override {
        if (_fetch) return false;
        _answer = HttpAnswer{};
        _done = false;
        _body = request.body;
        emscripten_fetch_attr_t attr;
        emscripten_fetch_attr_init(&attr);
        std::strcpy(attr.requestMethod, "POST");
        attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
        attr.requestData = _body.data();
        attr.requestDataSize = _body.size();
        attr.requestHeaders = HEADERS;
        attr.userData = this;
        attr.onsuccess = &FetchConnection::_finished;
        attr.onerror = &FetchConnection::_finished;
        _fetch = emscripten_fetch(&attr, request.url.c_str());
        return _fetch != nullptr;
    }

    bool poll() override { return !_fetch || _done; }

    HttpAnswer take_answer() override {
        HttpAnswer a = std::move(_answer);
        _release();
        return a;
    }

    void close() override { _release(); }

private:
    static constexpr const char* HEADERS[] = {"Content-Type", "application/json", nullptr};

    static void _finished(emscripten_fetch_t* f) {
        auto* self = static_cast<FetchConnection*>(f->userData);
        if (!self || self->_fetch != f) return;
        if (f->status == 0) {
            self->_answer = {HTTP_CANT_CONNECT, 0, {}};
        } else if (f->readyState != 4) {
            self->_answer = {HTTP_NO_RESPONSE, 0, {}};
        } else {
            self->_answer = {HTTP_SUCCESS, f->status, std::string(f->data, static_cast<size_t>(f->numBytes))};
        }
        self->_done = true;
    }

    void _release() {
        if (_fetch) {
            _fetch->userData = nullptr;  // a late callback finds no owner
            emscripten_fetch_close(_fetch);  // also aborts a request still under way
        }
        _fetch = nullptr;
        _done = false;
    }

    emscripten_fetch_t* _fetch = nullptr;
    bool _done = false;
    std::string _body;
    HttpAnswer _answer;
};

}  // namespace

std::unique_ptr<HttpConnection> HttpConnection::create() { return std::make_unique<FetchConnection>(); }
