#pragma once
// engine/http_client: one non-blocking HTTP/1.1 connection, driven once per frame.
//
// The game's HTTP channel (net/http_channel) sends its JSON requests through this: start() a
// request, then call poll() on every frame until it says the request has finished, then
// take_answer(). Nothing here blocks or spawns a thread. The connection is kept alive between
// requests; a request started with `fresh_connection` (or after close()) opens a new one.
//
// Backends: libcurl's multi interface on desktop (http_client_curl.cpp); the browser's fetch on
// the web. TLS uses the platform's own certificate checks. Failures come back as transport
// result codes in the answer (the numbers are shown to players inside an error text, so they
// are fixed); an HTTP error status is not a transport failure.
//
// Lifetimes: the connection object owns its socket and buffers; destroying it aborts whatever
// is under way. Main thread only.

#include <memory>
#include <string>

// Transport result codes.
enum HttpResult : int {
    HTTP_SUCCESS = 0,              // a response was read completely, whatever its status
    HTTP_CANT_CONNECT = 2,         // no usable URL, name not found, connection refused or lost
    HTTP_CONNECTION_ERROR = 4,     // the request could not be sent on the open connection
    HTTP_TLS_HANDSHAKE_ERROR = 5,  // the TLS handshake failed (certificate, protocol)
    HTTP_NO_RESPONSE = 6,          // the request went out but no response came back
    HTTP_TIMEOUT = 13,             // the caller's deadline passed while waiting
};

// What a request ended with.
struct HttpAnswer {
    int result = HTTP_CANT_CONNECT;  // an HttpResult
    int status = 0;                  // HTTP status; 0 when no response was read
    std::string body;                // raw response body; empty when no response was read
};

struct HttpRequest {
    std::string url;                  // scheme://host[:port]/path
    std::string body;                 // sent as the POST body, as JSON
    bool fresh_connection = false;    // do not reuse a kept-alive connection
};

class HttpConnection {
public:
    virtual ~HttpConnection() = default;

    // The platform's connection (curl on desktop, fetch on the web).
    static std::unique_ptr<HttpConnection> create();

    // Starts a POST with "Content-Type: application/json". False when it cannot even be
    // started (another request is under way, or the client could not take it).
    virtual bool start(const HttpRequest& request) = 0;
    // Moves the request on without blocking; true once it has finished.
    virtual bool poll() = 0;
    // The finished request's answer; the connection is then free for the next start().
    virtual HttpAnswer take_answer() = 0;
    // Aborts any request and drops the kept-alive connection.
    virtual void close() = 0;
};
