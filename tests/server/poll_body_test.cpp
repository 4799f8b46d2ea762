// The poll body read without a JSON tree: for every body, the poll's answer is exactly the one
// the general path (the full JSON parser and the field readers) gives, whether the fast reader
// takes the body or hands it over; and the bodies the game sends are the ones it takes.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/api_harness.h"
#include "server/poll_body.h"

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST(PollBody, EveryBodyGetsTheAnswerOfTheGeneralPath) {
    ApiHarness harness;
    const nlohmann::json opened = nlohmann::json::parse(harness.handle("create", R"({"name":"Ada"})").body);
    const std::string code = opened["code"];
    const std::string token = opened["token"];
    std::string lower = code;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));

    struct Case {
        const char* body;  // CODE, LOWER and TOKEN stand for the room's
        bool fast;
    };
    const Case cases[] = {
        {R"({"code":"CODE","token":"TOKEN","aim":-1.2})", true},
        {R"({"code":"CODE","token":"TOKEN"})", true},
        {" {\n\t\"token\" : \"TOKEN\" ,\r\"code\":\" LOWER \" } ", true},
        {R"({"aim":-3.141592653589793,"code":"CODE","token":"TOKEN"})", true},
        {R"({"code":"CODE","token":"TOKEN","aim":-0})", true},
        {R"({"code":"CODE","token":"TOKEN","aim":-15e-1})", true},
        {R"({"code":"CODE","token":"TOKENx","aim":-1})", true},   // not in the room: 403
        {R"({"code":"ABC","token":"TOKEN"})", true},              // malformed code: 400
        {R"({"code":"CODE","token":"TOKEN","aim":-3.2})", false}, // below the horizon: 400
        {R"({"code":"CODE","token":"TOKEN","aim":0.5})", false},
        {R"({"code":"CODE","token":"TOKEN","aim":-1e999})", false},
        {R"({"code":"CODE","token":"TOKEN","aim":"-1"})", false},
        {R"({"code":"CODE","token":"TOKEN","aim":null})", false},
        {R"({"code":"CODE","token":"TOKEN","aim":-01})", false},  // not JSON
        {R"({"code":"CODE","token":"TOKEN","aim":-.5})", false},
        {R"({"code":"CODE","token":"TOKEN","aim":-1.})", false},
        {R"({"code":"CODE","token":"TOKEN","round":1})", false},  // another member
        {R"({"code":"CODE","code":"ABCDEF","token":"TOKEN"})", false},
        {R"({"code":"CODE","token":"T\u004fKEN"})", false},
        {"{\"code\":\"CODE\",\"token\":\"TOKEN\xc3\xa9\"}", false},
        {R"({"code":"CODE","token":"TOKEN",})", false},
        {R"({"code":"CODE","token":"TOKEN"}x)", false},
        {R"({"code":"CODE","token":"TOKEN"}{})", false},
        {R"({"code":"CODE"})", false},
        {R"({"code":7,"token":"TOKEN"})", false},
        {R"({})", false},
        {R"([])", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const std::string body = replaced(replaced(replaced(c.body, "LOWER", lower), "CODE", code), "TOKEN", token);
        EXPECT_EQ(read_poll_body(body).has_value(), c.fast) << body;
        const ApiReply fast = harness.handle("poll", body, 2000);
        ApiReply general;
        harness.api.handle_json("poll", RaceApi::parse_body(body), "127.0.0.1", 2000, 0,
                                [&](ApiReply r) { general = std::move(r); });
        EXPECT_EQ(fast.status, general.status) << body;
        EXPECT_EQ(fast.body, general.body) << body;
    }
}

}  // namespace
