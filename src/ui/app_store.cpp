#include "ui/app_store.h"

using engine::StoreValue;

namespace {

constexpr const char* SECTION = "save";

StoreValue to_store(const SaveValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return StoreValue(*i);
    if (const auto* s = std::get_if<std::string>(&v)) return StoreValue(*s);
    if (const auto* l = std::get_if<SaveList>(&v)) return StoreValue::list_of(*l);
    const SaveMap& m = std::get<SaveMap>(v);
    return StoreValue::map_of(std::map<std::string, int64_t>(m.begin(), m.end()));
}

}  // namespace

std::optional<SaveValue> AppSaveStore::load_value(std::string_view key) const {
    const engine::StoreLookup found = _file.get(SECTION, std::string(key));
    if (!found) return std::nullopt;
    const StoreValue& v = *found.value;
    std::optional<SaveValue> out;
    if (v.kind() == StoreValue::Kind::INT || v.kind() == StoreValue::Kind::REAL) {
        // A real with a fraction is not one of the store's types: it reads as missing.
        if (const auto i = v.as_int()) out.emplace(std::in_place_type<int64_t>, *i);
    } else if (v.kind() == StoreValue::Kind::TEXT) {
        out.emplace(std::in_place_type<std::string>, v.as_text().value_or(""));
    } else if (v.kind() == StoreValue::Kind::LIST) {
        const auto xs = v.int_list();
        out.emplace(std::in_place_type<SaveList>, xs.begin(), xs.end());
    } else {
        const auto m = v.int_map();
        out.emplace(std::in_place_type<SaveMap>, m.begin(), m.end());
    }
    return out;
}

void AppSaveStore::store_value(std::string_view key, SaveValue value) {
    _file.set(SECTION, std::string(key), to_store(value));
    _file.save();
}
