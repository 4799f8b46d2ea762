#pragma once
// wire/fields: one reader and one writer for every message of the wire, driven by its table.
//
// A message is a plain struct that lists its fields once, in a static fields() table: the wire
// name, the member, and a Rule (required or not, how an empty optional goes out, the range of a
// whole number). wire_read<T>() and wire_write() walk that table, so a field added to the
// table is read and written everywhere at once, under one name, and the table's order is the
// order of the keys on the wire.
//
//   struct Swap {
//       std::string code; int round = 0;
//       static constexpr auto fields() {
//           return std::tuple{wire_field("code", &Swap::code, REQUIRED),
//                             wire_field("round", &Swap::round, {.required = true, .low = 0})};
//       }
//   };
//   WireRead<Swap> in = wire_read<Swap>(json);   // in.value, and in.error when something is off
//   std::string body = wire_write(in.value);     // {"code":"...","round":2}
//
// Reading never throws and never gives up half-way: every field that can be read is read, a
// missing or unreadable one keeps the struct's default, and the first fault found (in table
// order) comes back as an error with its code and a text that names the field:
//   "Missing field: code."                       a required field is absent
//   "The field round must be a number."          a field of the wrong JSON type
//   "The field round is out of range."           a whole number outside its Rule (it is clamped)
// Nested fields are named by their path ("you.game.score"). The server refuses a request that
// has an error; the game reads a reply leniently, taking the defaults, as a room state from an
// older or newer server must still be shown. Whole numbers may come with a fraction, which is
// dropped; doubles must be finite. null counts as absent for texts, flags and fields whose
// empty form is null; anywhere else it is of the wrong type.
//
// Value kinds: std::string, bool, int, int64_t, double, GridBoard (the JSON cell list form),
// another message (an object), std::vector of messages (a list of objects), std::optional of
// any of these.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "rules/board.h"
#include "rules/geometry.h"
#include "wire/errors.h"
#include "wire/json_writer.h"

// How an optional field with no value goes out.
enum class WireEmpty : uint8_t {
    omit,          // the key is left out
    null,          // "key":null
    empty_object,  // "key":{} (and {} reads back as no value)
};

struct WireRule {
    bool required = false;  // absent is an error (the server's requests)
    WireEmpty empty = WireEmpty::omit;
    int64_t low = std::numeric_limits<int64_t>::min();   // whole numbers only
    int64_t high = std::numeric_limits<int64_t>::max();
};
inline constexpr WireRule REQUIRED{.required = true};

template <class S, class M>
struct WireField {
    std::string_view name;
    M S::*member;
    WireRule rule;
};

template <class S, class M>
constexpr WireField<S, M> wire_field(std::string_view name, M S::*member, WireRule rule = {}) {
    return {name, member, rule};
}

template <class T>
concept WireMessage = requires { T::fields(); };

struct WireFault {
    WireError code = WireError::other;
    std::string text;
};

template <class T>
struct WireRead {
    T value{};
    std::optional<WireFault> error;  // the first fault, in table order
    bool ok() const { return !error.has_value(); }
};

// ---- Reading -----------------------------------------------------------------------------------

namespace wire_detail {

template <class T> struct is_optional : std::false_type {};
template <class T> struct is_optional<std::optional<T>> : std::true_type {};
template <class T> struct is_vector : std::false_type {};
template <class T> struct is_vector<std::vector<T>> : std::true_type {};

class Reader {
public:
    void fault(WireError code, std::string text) {
        if (!error) error = WireFault{code, std::move(text)};
    }
    void wrong_type(const std::string& path, std::string_view what) {
        fault(WireError::wrong_type, "The field " + path + " must be " + std::string(what) + ".");
    }
    std::optional<WireFault> error;
};

inline std::string path_of(const std::string& prefix, std::string_view name) {
    return prefix.empty() ? std::string(name) : prefix + "." + std::string(name);
}

template <class S>
void read_object(const nlohmann::json& obj, S& out, Reader& r, const std::string& prefix);

// A whole number within [low, high]: the fraction dropped, a value outside held to the range
// (and reported). Integers JSON gives exactly are compared exactly, before any double is made.
// Like every read_value, true when `out` was written.
template <class I>
bool read_whole(const nlohmann::json& v, I& out, const WireRule& rule, const std::string& path, Reader& r) {
    const int64_t low = std::max<int64_t>(rule.low, std::numeric_limits<I>::min());
    const int64_t high = std::min<int64_t>(rule.high, std::numeric_limits<I>::max());
    const auto out_of_range = [&](int64_t held) {
        r.fault(WireError::out_of_range, "The field " + path + " is out of range.");
        out = static_cast<I>(held);
        return true;  // held to the range: still a value (and the fault is on record)
    };
    if (v.is_number_unsigned()) {
        const uint64_t whole = v.get<uint64_t>();
        if (whole > static_cast<uint64_t>(high)) return out_of_range(high);
        if (static_cast<int64_t>(whole) < low) return out_of_range(low);
        out = static_cast<I>(whole);
        return true;
    }
    if (v.is_number_integer()) {
        const int64_t whole = v.get<int64_t>();
        if (whole < low) return out_of_range(low);
        if (whole > high) return out_of_range(high);
        out = static_cast<I>(whole);
        return true;
    }
    if (!v.is_number()) {
        r.wrong_type(path, "a number");
        return false;
    }
    const double number = std::trunc(v.get<double>());
    if (!std::isfinite(number)) {
        r.wrong_type(path, "a finite number");
        return false;
    }
    if (number < static_cast<double>(low)) return out_of_range(low);
    if (number > static_cast<double>(high)) return out_of_range(high);
    out = static_cast<I>(number);
    return true;
}

template <class M>
bool read_value(const nlohmann::json& v, M& out, const WireRule& rule, const std::string& path, Reader& r) {
    if constexpr (std::is_same_v<M, std::string>) {
        if (!v.is_string()) return r.wrong_type(path, "text"), false;
        out = v.get<std::string>();
        return true;
    } else if constexpr (std::is_same_v<M, bool>) {
        if (!v.is_boolean()) return r.wrong_type(path, "true or false"), false;
        out = v.get<bool>();
        return true;
    } else if constexpr (std::is_same_v<M, double>) {
        if (!v.is_number()) return r.wrong_type(path, "a number"), false;
        const double number = v.get<double>();
        if (!std::isfinite(number)) return r.wrong_type(path, "a finite number"), false;
        out = number;
        return true;
    } else if constexpr (std::is_same_v<M, int> || std::is_same_v<M, int64_t>) {
        return read_whole(v, out, rule, path, r);
    } else if constexpr (std::is_same_v<M, GridBoard>) {
        if (!v.is_array()) return r.wrong_type(path, "a list of cells"), false;
        out = VantuBoard::from_json(v);
        return true;
    } else if constexpr (is_optional<M>::value) {
        typename M::value_type inner{};
        if (!read_value(v, inner, rule, path, r)) return false;
        out = std::move(inner);
        return true;
    } else if constexpr (is_vector<M>::value) {
        if (!v.is_array()) return r.wrong_type(path, "a list"), false;
        out.clear();
        for (const nlohmann::json& item : v) {
            typename M::value_type element{};
            if (item.is_object()) {
                read_object(item, element, r, path);
                out.push_back(std::move(element));
            } else {
                r.wrong_type(path, "a list of objects");
            }
        }
        return true;
    } else {
        static_assert(WireMessage<M>, "a wire field of a kind the reader does not know");
        if (!v.is_object()) return r.wrong_type(path, "an object"), false;
        read_object(v, out, r, path);
        return true;
    }
}

template <class M>
constexpr bool null_is_empty(const WireRule& rule) {
    using V = typename std::conditional_t<is_optional<M>::value, M, std::optional<M>>::value_type;
    return rule.empty != WireEmpty::omit || std::is_same_v<V, std::string> || std::is_same_v<V, bool>;
}

template <class S, class M>
void read_member(const nlohmann::json& obj, S& out, const WireField<S, M>& f, Reader& r, const std::string& prefix) {
    const auto found = obj.find(f.name);
    M& member = out.*f.member;
    if (found == obj.end()) {
        if (f.rule.required) r.fault(WireError::missing_field, "Missing field: " + path_of(prefix, f.name) + ".");
        return;
    }
    const nlohmann::json& v = *found;
    if (!f.rule.required && v.is_null() && null_is_empty<M>(f.rule)) {
        if constexpr (is_optional<M>::value) member.reset();
        return;
    }
    if constexpr (is_optional<M>::value) {
        if (f.rule.empty == WireEmpty::empty_object && v.is_object() && v.empty()) {
            member.reset();
            return;
        }
    }
    read_value(v, member, f.rule, path_of(prefix, f.name), r);
}

template <class S>
void read_object(const nlohmann::json& obj, S& out, Reader& r, const std::string& prefix) {
    std::apply([&](const auto&... f) { (read_member(obj, out, f, r, prefix), ...); }, S::fields());
}

// ---- Writing -----------------------------------------------------------------------------------

template <class M>
void write_value(JsonWriter& w, const M& v);

template <class S>
void write_object(JsonWriter& w, const S& s);

template <class M>
void write_value(JsonWriter& w, const M& v) {
    if constexpr (std::is_same_v<M, GridBoard>) {
        w.cells(v);
    } else if constexpr (is_vector<M>::value) {
        w.begin_array();
        for (const auto& element : v) write_object(w, element);
        w.end_array();
    } else if constexpr (WireMessage<M>) {
        write_object(w, v);
    } else {
        w.value(v);
    }
}

template <class S, class M>
void write_member(JsonWriter& w, const S& s, const WireField<S, M>& f) {
    const M& member = s.*f.member;
    if constexpr (is_optional<M>::value) {
        if (!member) {
            if (f.rule.empty == WireEmpty::null) w.key(f.name).null();
            if (f.rule.empty == WireEmpty::empty_object) w.key(f.name).begin_object().end_object();
            return;
        }
        w.key(f.name);
        write_value(w, *member);
    } else {
        w.key(f.name);
        write_value(w, member);
    }
}

template <class S>
void write_object(JsonWriter& w, const S& s) {
    w.begin_object();
    std::apply([&](const auto&... f) { (write_member(w, s, f), ...); }, S::fields());
    w.end_object();
}

}  // namespace wire_detail

// Reads `json` as a T; anything but an object is a body_not_object fault (and a default T).
template <WireMessage T>
WireRead<T> wire_read(const nlohmann::json& json) {
    WireRead<T> out;
    if (!json.is_object()) {
        out.error = WireFault{WireError::body_not_object, std::string(wire_error_text(WireError::body_not_object))};
        return out;
    }
    wire_detail::Reader r;
    wire_detail::read_object(json, out.value, r, "");
    out.error = std::move(r.error);
    return out;
}

// Writes `message` as one JSON object.
template <WireMessage T>
void wire_write(JsonWriter& w, const T& message) {
    wire_detail::write_object(w, message);
}

template <WireMessage T>
std::string wire_write(const T& message) {
    std::string out;
    JsonWriter w(out);
    wire_write(w, message);
    return out;
}
