/*
 * Keeps the game's progress as one section of a settings file that other copies of the game may be
 * writing too. _file holds the current values, _base the state last read or written, and _changed
 * the keys set since then. A merging save needs all three: it rereads the disk, lays the changed
 * keys over it and uses _base to tell what this copy added. load(), a successful reload() and
 * save() each bring _base level with _file and empty _changed.
 */
#include "ui/app_store.h"

#include <algorithm>

#include "engine/build_info.h"
#include "engine/engine.h"

using engine::LoadStatus;
using engine::StoreValue;

namespace {

// Tries the types in turn; the closing std::get throws on a type not handled above it, so a new
// SaveValue type needs its own line here.
StoreValue to_store(const SaveValue& v) {
    if (const auto* i = std::get_if<int64_t>(&v)) return StoreValue(*i);
    if (const auto* s = std::get_if<std::string>(&v)) return StoreValue(*s);
    if (const auto* l = std::get_if<SaveList>(&v)) return StoreValue::list_of(*l);
    const SaveMap& m = std::get<SaveMap>(v);
    return StoreValue::map_of(std::map<std::string, int64_t>(m.begin(), m.end()));
}

int64_t int_of(const StoreValue* v, int64_t fallback) { return v && v->as_int() ? *v->as_int() : fallback; }

// Progress that only grows: the better of two values wins.
enum class Growth { NONE, HIGHER, HIGHER_PER_KEY, UNION, COUNTER };

Growth growth_of(std::string_view key) {
    if (key == "qv-unlocked" || key == "lumbrel-best") return Growth::HIGHER;
    if (key == "qv-stars") return Growth::HIGHER_PER_KEY;
    if (key == "qv-shooters-owned") return Growth::UNION;
    if (key == "qv-coins") return Growth::COUNTER;
    return Growth::NONE;
}

}  // namespace

StoreValue AppSaveStore::merged(std::string_view key, const StoreValue* theirs, const StoreValue& ours,
                                const StoreValue* base) {
    // With no value on disk, or one of another kind, there is nothing to compare and ours stands.
    // A counter of another kind still goes on, with int_of supplying 0 where no whole number can
    // be read.
    if (!theirs || (theirs->kind() != ours.kind() && growth_of(key) != Growth::COUNTER)) return ours;
    switch (growth_of(key)) {
        case Growth::NONE: return ours;
        case Growth::HIGHER: return StoreValue(std::max(int_of(theirs, 0), int_of(&ours, 0)));
        case Growth::HIGHER_PER_KEY: {
            std::map<std::string, int64_t> m = theirs->int_map();
            // Theirs {1:3, 2:1} and ours {2:2, 3:1} give {1:3, 2:2, 3:1}: a level known to one
            // side keeps its stars.
            for (const auto& [k, v] : ours.int_map()) m[k] = std::max(m.count(k) ? m[k] : v, v);
            return StoreValue::map_of(m);
        }
        case Growth::UNION: {
            std::vector<int64_t> xs = theirs->int_list();
            for (const int64_t x : ours.int_list()) {
                if (std::find(xs.begin(), xs.end(), x) == xs.end()) xs.push_back(x);
            }
            return StoreValue::list_of(xs);
        }
        case Growth::COUNTER: {
            // What this copy earned or spent since it read the file, added to what is there now.
            const int64_t now = int_of(theirs, 0), mine = int_of(&ours, 0);
            // With 100 coins at the last read, 120 here and 130 on disk, the result is 130 + (120
            // - 100) = 150. Without a base the fallback cancels `now` and ours is taken. The floor
            // of 0 covers two copies that spent the same coins.
            return StoreValue(std::max<int64_t>(0, now + (mine - int_of(base, now))));
        }
    }
    return ours;
}

// Writes made at once can read the file just before: another copy's latest is there. Writes
// queued on this copy's writer thread would find the file behind this copy's own queue.
bool AppSaveStore::_merges_on_write() const { return !_in_background || !engine::has_worker_threads(); }

void AppSaveStore::_merge_file_into_ours() {
    engine::SaveFile now(_file.path());
    if (now.load() != LoadStatus::OK) return;  // nothing there, or damaged: ours is written whole
    for (const std::string& key : _changed) {
        const engine::StoreLookup ours = _file.get(SECTION, key);
        if (!ours) continue;
        const engine::StoreLookup theirs = now.get(SECTION, key);
        const engine::StoreLookup base = _base.get(SECTION, key);
        now.set(SECTION, key, merged(key, theirs ? &*theirs.value : nullptr, *ours.value, base ? &*base.value : nullptr));
    }
    // Must come before _file is replaced: a difference between the texts means the disk held
    // values this copy did not have, which take_news() then reports.
    if (now.to_text() != _file.to_text()) _news = true;
    _file = std::move(now);
}

LoadStatus AppSaveStore::load() {
    const LoadStatus s = _file.load();
    _base = _file;
    _changed.clear();
    return s;
}

bool AppSaveStore::reload() {
    engine::SaveFile now(_file.path());
    // A missing or damaged file leaves the values in memory as they are.
    if (now.load() != LoadStatus::OK || now.to_text() == _file.to_text()) return false;
    _file = now;
    _base = std::move(now);
    _changed.clear();
    _news = false;
    return true;
}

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
    StoreValue v = to_store(value);
    const engine::StoreLookup now = _file.get(SECTION, std::string(key));
    if (now && *now.value == v) return;  // unchanged: nothing to write over another copy's value
    _file.set(SECTION, std::string(key), std::move(v));
    _changed.insert(std::string(key));
    save();
}

bool AppSaveStore::save() {
    if (_merges_on_write()) _merge_file_into_ours();
    // Only after the merge, which reads both _changed and _base. If _base kept its old value, the
    // next merge would count coins already written a second time.
    _changed.clear();
    _base = _file;
    if (_in_background) {
        _writer.write(_file.path(), _file.to_text());
        // The write just queued may not have run yet, so this is the result of an earlier one.
        return _writer.last_ok();
    }
    _write_ok = _file.save();
    return _write_ok;
}

AppSaveStore::Opened AppSaveStore::open() {
    Opened out;
    out.status = load();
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
        // The search resumes 8 characters on, the length of "lumbrel-", just past the inserted
        // text.
        for (size_t at = renamed.find("marrowby-"); at != std::string::npos; at = renamed.find("marrowby-", at + 8)) {
            renamed.replace(at, 9, "lumbrel-");
        }
        _file.set(SECTION, renamed, *old.get(SECTION, key).value);
        // Without this mark a merging save() would take the file on disk and drop the copied
        // values.
        _changed.insert(renamed);
    }
    save();
    return true;
}
