/*
 * Turns refusals into JSON replies, and replies back into errors and words to show, through the
 * constant WIRE_ERRORS table. Going out, an error, given or found from its text, supplies the
 * code; coming in, error_of looks the code up and words_for builds on its result.
 */
#include "wire/errors.h"

#include <nlohmann/json.hpp>

#include "wire/json_writer.h"

namespace {

// The enum and the table must stay in step: row i is error i.
constexpr bool table_in_order() {
    for (size_t i = 0; i < std::size(WIRE_ERRORS); ++i) {
        if (static_cast<size_t>(WIRE_ERRORS[i].error) != i) return false;
    }
    // Rows missing from the end would pass the loop, so the count is checked too; this relies on
    // `other` staying the enum's last value.
    return std::size(WIRE_ERRORS) == static_cast<size_t>(WireError::other) + 1;
}
static_assert(table_in_order(), "WIRE_ERRORS must list every WireError once, in the enum's order");

}  // namespace

WireError wire_error_for_text(std::string_view text) {
    // About fifty rows, looked up only for refusals: a scan is plenty.
    for (const WireErrorRow& row : WIRE_ERRORS) {
        // Without the empty check, an empty text would match missing_field, the first row with no
        // fixed text, instead of giving other.
        if (!row.text.empty() && row.text == text) return row.error;
    }
    return WireError::other;
}

std::optional<WireError> wire_error_for_code(std::string_view code) {
    for (const WireErrorRow& row : WIRE_ERRORS) {
        if (row.code == code) return row.error;
    }
    return std::nullopt;
}

std::string wire_error_json(WireError error, std::string_view text) {
    std::string out;
    JsonWriter(out).begin_object().key("error").value(text).key("code").value(wire_error_code(error)).end_object();
    return out;
}

std::string wire_error_json(std::string_view text) { return wire_error_json(wire_error_for_text(text), text); }

std::optional<WireError> error_of(const nlohmann::json& reply) {
    if (!reply.is_object() || !reply.contains("error")) return std::nullopt;
    const auto code = reply.find("code");
    // The type check must come before get_ref, which throws when the value is not a string.
    if (code == reply.end() || !code->is_string()) return WireError::other;
    return wire_error_for_code(code->get_ref<const std::string&>()).value_or(WireError::other);
}

std::string words_for(const nlohmann::json& reply) {
    const std::optional<WireError> error = error_of(reply);
    if (!error) return "";
    const std::string_view own = wire_error_text(*error);
    if (!own.empty()) return std::string(own);
    // A const operator[] needs the key to exist; error_of returning a value has already proved
    // that.
    const nlohmann::json& text = reply["error"];
    return text.is_string() ? text.get<std::string>() : text.dump();
}

nlohmann::json wire_error_object(WireError error, std::string_view text) {
    return nlohmann::json::parse(wire_error_json(error, text));
}
