#pragma once
// ui/app_store: the game's save store kept in the engine's settings file.
//
// AppSaveStore is the SaveStore the play controller reads its progress from, backed by one
// engine SaveFile (section "save"). The shell loads it once at start-up and every store_value
// writes the whole file at once (atomically), so progress survives a crash right after a win.
// Values keep their types: whole numbers, texts, lists of whole numbers, maps to whole numbers.
//
// Failures: a missing or partly unreadable file leaves the readable values (or none); a file
// that cannot be written keeps the values in memory for the run and reports false from save().

#include <string>

#include "engine/store.h"
#include "game/save_store.h"

class AppSaveStore final : public SaveStore {
public:
    explicit AppSaveStore(std::string path) : _file(std::move(path)) {}

    // Reads the file; see engine::LoadStatus.
    engine::LoadStatus load() { return _file.load(); }
    // Writes the file now; false when it could not be written.
    bool save() const { return _file.save(); }
    const std::string& path() const { return _file.path(); }

    std::optional<SaveValue> load_value(std::string_view key) const override;
    void store_value(std::string_view key, SaveValue value) override;

private:
    engine::SaveFile _file;
};
