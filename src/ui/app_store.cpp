#include "ui/app_store.h"

#include "engine/engine.h"

using engine::LoadStatus;
using engine::StoreValue;

namespace {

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
    save();
}

bool AppSaveStore::save() {
    if (_in_background) {
        _writer.write(_file.path(), _file.to_text());
        return _writer.last_ok();
    }
    _write_ok = _file.save();
    return _write_ok;
}

AppSaveStore::Opened AppSaveStore::open() {
    Opened out;
    out.status = _file.load();
    if (out.status != LoadStatus::PARTIAL) return out;
    // Keep the damaged file as it is before anything overwrites it.
    if (const auto text = engine::read_text_file(path())) {
        const std::string bad = path() + ".bad";
        if (engine::write_file_atomic(bad, *text)) {
            out.kept_as = bad;
            engine::log_error("save: " + path() + " was damaged; kept a copy as " + bad);
        }
    }
    return out;
}

bool AppSaveStore::copy_from_old(const std::string& old_path) {
    engine::SaveFile old(old_path);
    const LoadStatus s = old.load();
    if (s != LoadStatus::OK && s != LoadStatus::PARTIAL) return false;
    for (const std::string& key : old.keys(SECTION)) {
        std::string renamed = key;
        for (size_t at = renamed.find("marrowby-"); at != std::string::npos; at = renamed.find("marrowby-", at + 8)) {
            renamed.replace(at, 9, "lumbrel-");
        }
        _file.set(SECTION, renamed, *old.get(SECTION, key).value);
    }
    save();
    return true;
}
