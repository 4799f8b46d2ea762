#pragma once
// net/wire_fields: reading the fields of the race server's replies.
//
// A room state comes from another machine, so no field is trusted: a missing field, a field of
// the wrong type, or a number no game value can be (1e300, or a huge exponent JSON reads as
// infinity) reads as the caller's fallback or is held to range, never converted blindly (a
// double outside int's range converts to undefined behaviour). Header-only, so the rival's
// miniature and the race controllers share it without linking the network library.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// The field `key` of `obj`, or null when `obj` is no object or lacks it.
inline const nlohmann::json* wire_field(const nlohmann::json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    const auto found = obj.find(key);
    return found == obj.end() ? nullptr : &*found;
}

// A finite number; anything else gives the fallback.
inline double wire_number(const nlohmann::json& obj, const char* key, double fallback = 0) {
    const nlohmann::json* v = wire_field(obj, key);
    if (v == nullptr || !v->is_number()) return fallback;
    const double d = v->get<double>();
    return std::isfinite(d) ? d : fallback;
}

// A whole number: fractions dropped, held to the int range; not a finite number gives the
// fallback.
inline int wire_int(const nlohmann::json& obj, const char* key, int fallback = 0) {
    const nlohmann::json* v = wire_field(obj, key);
    if (v == nullptr || !v->is_number()) return fallback;
    const double d = v->get<double>();
    if (!std::isfinite(d)) return fallback;
    return static_cast<int>(std::clamp(std::trunc(d), double{std::numeric_limits<int>::min()},
                                       double{std::numeric_limits<int>::max()}));
}

inline std::string wire_text(const nlohmann::json& obj, const char* key, std::string_view fallback = "") {
    const nlohmann::json* v = wire_field(obj, key);
    return v != nullptr && v->is_string() ? v->get<std::string>() : std::string(fallback);
}

inline bool wire_flag(const nlohmann::json& obj, const char* key) {
    const nlohmann::json* v = wire_field(obj, key);
    return v != nullptr && v->is_boolean() && v->get<bool>();
}

// The object `key`, or an empty object.
inline const nlohmann::json& wire_object(const nlohmann::json& obj, const char* key) {
    static const nlohmann::json empty = nlohmann::json::object();
    const nlohmann::json* v = wire_field(obj, key);
    return v != nullptr && v->is_object() ? *v : empty;
}
