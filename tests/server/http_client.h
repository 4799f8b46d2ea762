#pragma once
// Test support: a small blocking HTTP/1.1 client over loopback (Boost.Beast, synchronous).
//
// One HttpClient is one keep-alive connection to 127.0.0.1:port, like one game; it reconnects
// by itself when the server closed the connection. `from` picks the loopback address it
// connects from (any 127.x.y.z), so one test can play several households. post() sends a JSON body to /api/<action>
// and reads the JSON reply; get() fetches any target. Header names in replies are lower-case.
// Transport failures come back as status 0 with the reason in `body`.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    std::string body;
    nlohmann::json json;  // the parsed body, or discarded when it is not JSON

    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
    std::string error() const {
        return json.is_object() && json.contains("error") && json["error"].is_string() ? json["error"].get<std::string>()
                                                                                        : std::string();
    }
};

class HttpClient {
public:
    explicit HttpClient(uint16_t port, std::string from = "127.0.0.1");
    ~HttpClient();

    HttpReply post(std::string_view action, const nlohmann::json& body);
    // Any body text, sent as is to any target.
    HttpReply post_raw(std::string_view target, std::string body);
    HttpReply get(std::string_view target, std::string_view method = "GET");
    uint16_t port() const { return _port; }

    // Sent as Accept-Encoding with every request when not empty.
    std::string accept_encoding;
    // Further header lines sent with every request, in order (a name may come twice).
    std::vector<std::pair<std::string, std::string>> extra_headers;

private:
    HttpReply request(std::string_view method, std::string_view target, std::string body);

    struct Connection;
    uint16_t _port;
    std::string _from;
    std::unique_ptr<Connection> _connection;
};
