// The table of refusals: every code is unique and stable in form, every fixed text finds its
// row, and the game shows its own words for a code it knows and the server's text otherwise.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "wire/errors.h"

using nlohmann::json;

// Takes each row through the lookups both ways, from code to error and from text to error, then
// through the JSON that is sent.
TEST(WireErrors, CodesAreUniqueLowerSnakeCaseAndTextsFindTheirRows) {
    std::set<std::string_view> codes;
    std::set<std::string_view> texts;
    for (const WireErrorRow& row : WIRE_ERRORS) {
        EXPECT_TRUE(codes.insert(row.code).second) << "code twice: " << row.code;
        // Digits and capitals are refused along with spaces and hyphens, since only the listed
        // characters may occur.
        EXPECT_EQ(row.code.find_first_not_of("abcdefghijklmnopqrstuvwxyz_"), std::string_view::npos) << row.code;
        EXPECT_EQ(wire_error_for_code(row.code), row.error) << row.code;
        // Rows whose text is made on the spot have none to look up, and several empty texts would
        // clash as duplicates.
        if (row.text.empty()) continue;
        EXPECT_TRUE(texts.insert(row.text).second) << "text twice: " << row.text;
        EXPECT_EQ(wire_error_for_text(row.text), row.error) << row.text;
        const json written = json::parse(wire_error_json(row.text));
        // Comparing parsed values leaves key order and spacing free.
        EXPECT_EQ(written, (json{{"error", row.text}, {"code", row.code}}));
        EXPECT_TRUE(row.status == 0 || (row.status >= 400 && row.status < 600)) << row.code;
    }
    // An unknown text still counts as an error, other, while an unknown code gives no value, so a
    // caller can tell it from a known one.
    EXPECT_EQ(wire_error_for_text("Something no row says."), WireError::other);
    EXPECT_FALSE(wire_error_for_code("no_such_code").has_value());
}

TEST(WireErrors, TheGameShowsItsOwnWordsForACodeItKnows) {
    struct Case {
        const char* what;
        json reply;
        std::string words;
    };
    const Case cases[] = {
        {"known code, other words", json{{"error", "Salle complète."}, {"code", "room_full"}},
         "That room is full or has already started."},
        {"known code, same words", json{{"error", "No room has that code."}, {"code", "room_not_found"}},
         "No room has that code."},
        {"a code whose text is made on the spot", json{{"error", "Missing field: name."}, {"code", "missing_field"}},
         "Missing field: name."},
        {"an unknown code", json{{"error", "A newer refusal."}, {"code", "from_the_future"}}, "A newer refusal."},
        {"no code (an older server)", json{{"error", "Room exploded."}}, "Room exploded."},
        {"a code that is no text", json{{"error", "Odd."}, {"code", 7}}, "Odd."},
        {"an error that is no text", json{{"error", 42}}, "42"},
        {"no error at all", json{{"status", "waiting"}}, ""},
        {"not an object", json::array(), ""},
    };
    // The table's words win only when the code is known and its row has a text; otherwise the
    // reply's error is shown, with a number written out as text.
    for (const Case& c : cases) EXPECT_EQ(words_for(c.reply), c.words) << c.what;

    // A known code gives its own error, an error without a code gives other, and a reply without
    // an error gives nothing.
    EXPECT_EQ(error_of(json{{"error", "x"}, {"code", "stale_round"}}), WireError::stale_round);
    EXPECT_EQ(error_of(json{{"error", "x"}}), WireError::other);
    EXPECT_FALSE(error_of(json{{"ok", true}}).has_value());
}
