/*
 * Typed reads share one helper that fetches through the virtual load_value and keeps the value
 * only if it holds the requested type, so a store has to supply just loading and storing. The
 * in-memory store does both with a map.
 */
#include "game/save_store.h"

namespace {

template <class T>
std::optional<T> typed(const SaveStore& store, std::string_view key) {
    const std::optional<SaveValue> value = store.load_value(key);
    if (!value) return std::nullopt;
    // No conversion is tried: a number stored as text does not satisfy read_int.
    if (const T* held = std::get_if<T>(&*value)) return *held;
    return std::nullopt;
}

}  // namespace

int64_t SaveStore::read_int(std::string_view key, int64_t fallback) const {
    return typed<int64_t>(*this, key).value_or(fallback);
}

std::string SaveStore::read_text(std::string_view key, std::string_view fallback) const {
    return typed<std::string>(*this, key).value_or(std::string(fallback));
}

SaveList SaveStore::read_list(std::string_view key) const {
    return typed<SaveList>(*this, key).value_or(SaveList{});
}

SaveMap SaveStore::read_map(std::string_view key) const {
    return typed<SaveMap>(*this, key).value_or(SaveMap{});
}

std::optional<SaveValue> MemorySaveStore::load_value(std::string_view key) const {
    const auto found = _values.find(key);
    if (found == _values.end()) return std::nullopt;
    return found->second;
}

void MemorySaveStore::store_value(std::string_view key, SaveValue value) {
    // Searching by view first means a key string is built only for a new entry.
    const auto found = _values.find(key);
    if (found != _values.end()) {
        found->second = std::move(value);
    } else {
        _values.emplace(std::string(key), std::move(value));
    }
}
