// engine/http_client on desktop: one libcurl easy handle in a multi handle of its own, so each
// connection object keeps exactly one connection alive and never shares it.
#include <curl/curl.h>

#include "engine/http_client.h"

namespace {

// curl_global_init is not thread-safe and must run once before any handle; the game makes its
// connections on the main thread, so a function-local static suffices.
void init_curl_once() {
    // C++ runs this initialiser on the first call alone, so later connections skip it.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    (void)done;
}

// Where curl's error codes fall among the game's transport results.
int result_for(CURLcode code) {
    // The groups follow how far a request got: no connection, a failed TLS handshake, a failed
    // send, a timeout. CURLE_RECV_ERROR, which poll() passes when the multi handle itself fails,
    // has no case and so becomes HTTP_NO_RESPONSE.
    switch (code) {
    case CURLE_OK:
        return HTTP_SUCCESS;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return HTTP_CANT_CONNECT;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
        return HTTP_TLS_HANDSHAKE_ERROR;
    case CURLE_SEND_ERROR:
        return HTTP_CONNECTION_ERROR;
    case CURLE_OPERATION_TIMEDOUT:
        return HTTP_TIMEOUT;
    default:  // the request went out (or may have) and no complete response came back
        return HTTP_NO_RESPONSE;
    }
}

// The order is start(), then poll() until it returns true, then take_answer(). The handles are
// made by the first start() and kept between requests, which is what lets the next one reuse the
// connection; close() drops them, and a later start() builds new ones.
class CurlConnection final : public HttpConnection {
public:
    CurlConnection() { init_curl_once(); }
    ~CurlConnection() override { close(); }
    CurlConnection(const CurlConnection&) = delete;
    CurlConnection& operator=(const CurlConnection&) = delete;

    bool start(const HttpRequest& request) override {
        if (_running) return false;
        if (!_open()) return false;
        // _on_body appends, so the old body must be gone before the transfer begins.
        _answer = HttpAnswer{};
        curl_easy_setopt(_easy, CURLOPT_URL, request.url.c_str());
        // The size must be set before COPYPOSTFIELDS, because curl copies that many bytes at once;
        // without it curl would stop at the first zero byte. The copy means the request need not
        // outlive this call.
        curl_easy_setopt(_easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
        curl_easy_setopt(_easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        // Written for both cases because options stay on the easy handle from one request to the
        // next.
        curl_easy_setopt(_easy, CURLOPT_FRESH_CONNECT, request.fresh_connection ? 1L : 0L);
        if (curl_multi_add_handle(_multi, _easy) != CURLM_OK) return false;
        _running = true;
        return true;
    }

    bool poll() override {
        if (!_running) return true;
        int still_running = 0;
        if (curl_multi_perform(_multi, &still_running) != CURLM_OK) {
            // A failing multi handle queues no message for the transfer, so the request is ended
            // here by hand.
            _finish(CURLE_RECV_ERROR);
            return true;
        }
        int queued = 0;
        // _finish removes the easy handle, after which msg must not be read again; its result is
        // passed by value before that.
        while (CURLMsg* msg = curl_multi_info_read(_multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == _easy) _finish(msg->data.result);
        }
        return !_running;
    }

    HttpAnswer take_answer() override { return std::move(_answer); }

    // Can be called repeatedly, or with nothing open. The easy handle leaves the multi handle
    // before either is freed, and the header list goes last because curl holds only a pointer to
    // it.
    void close() override {
        if (_easy && _running) curl_multi_remove_handle(_multi, _easy);
        _running = false;
        if (_easy) curl_easy_cleanup(_easy);
        if (_multi) curl_multi_cleanup(_multi);  // closes the kept-alive connection
        curl_slist_free_all(_headers);
        _easy = nullptr;
        _multi = nullptr;
        _headers = nullptr;
    }

private:
    // Sets the options that hold for every request; start() adds those that change. If just one
    // handle could be made, close() frees it.
    bool _open() {
        if (_easy) return true;
        _multi = curl_multi_init();
        _easy = curl_easy_init();
        if (!_multi || !_easy) {
            close();
            return false;
        }
        curl_multi_setopt(_multi, CURLMOPT_MAXCONNECTS, 1L);
        _headers = curl_slist_append(nullptr, "Content-Type: application/json");
        // No "Expect: 100-continue" round trip before a body: the server answers at once.
        _headers = curl_slist_append(_headers, "Expect:");
        curl_easy_setopt(_easy, CURLOPT_HTTPHEADER, _headers);
        curl_easy_setopt(_easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(_easy, CURLOPT_TCP_NODELAY, 1L);
        // A URL with another scheme fails as CURLE_UNSUPPORTED_PROTOCOL, which becomes
        // HTTP_CANT_CONNECT.
        curl_easy_setopt(_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(_easy, CURLOPT_WRITEFUNCTION, &CurlConnection::_on_body);
        // curl keeps this address, so the object must stay where it is; copying is deleted above.
        curl_easy_setopt(_easy, CURLOPT_WRITEDATA, this);
        return true;
    }

    void _finish(CURLcode code) {
        _answer.result = result_for(code);
        if (_answer.result == HTTP_SUCCESS) {
            // HTTP_SUCCESS means only that a whole response came: a 404 also arrives here, with
            // status 404.
            long status = 0;
            curl_easy_getinfo(_easy, CURLINFO_RESPONSE_CODE, &status);
            _answer.status = static_cast<int>(status);
        } else {
            _answer.status = 0;
            // A transfer that broke off may already have delivered part of the body.
            _answer.body.clear();
        }
        // The easy handle must leave the multi handle before start() can add it again; the
        // connection stays in the multi handle's cache.
        curl_multi_remove_handle(_multi, _easy);
        _running = false;
    }

    // Runs inside curl_multi_perform, possibly several times for one response. Returning anything
    // but the full byte count makes curl abort the transfer.
    static size_t _on_body(char* data, size_t size, size_t count, void* self) {
        static_cast<CurlConnection*>(self)->_answer.body.append(data, size * count);
        return size * count;
    }

    CURLM* _multi = nullptr;
    CURL* _easy = nullptr;
    curl_slist* _headers = nullptr;
    bool _running = false;
    HttpAnswer _answer;
};

}  // namespace

std::unique_ptr<HttpConnection> HttpConnection::create() { return std::make_unique<CurlConnection>(); }
