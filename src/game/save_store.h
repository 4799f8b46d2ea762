#pragma once
// game/save_store: the typed key/value store that progress and settings are saved in.
//
// Values keep their types: a whole number, a text, a list of whole numbers, or a map from text
// to whole number. The shell owns the one store of the run (the save file, written on every
// change); the play controller reads its keys from it in load_save and writes them back through
// the shell's save_value. MemorySaveStore keeps values in memory only: tests and tools use it,
// and the file-backed store builds on it.
//
// Reading is lenient: a key that is missing or holds a value of another type gives the caller's
// fallback, never an error.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using SaveList = std::vector<int64_t>;
using SaveMap = std::map<std::string, int64_t, std::less<>>;
using SaveValue = std::variant<int64_t, std::string, SaveList, SaveMap>;

class SaveStore {
public:
    virtual ~SaveStore() = default;
    // The value under key, or none.
    virtual std::optional<SaveValue> load_value(std::string_view key) const = 0;
    // Stores the value under key, replacing what was there.
    virtual void store_value(std::string_view key, SaveValue value) = 0;

    // ---- Typed reads with a fallback for a missing key or a value of another type ------------
    int64_t read_int(std::string_view key, int64_t fallback) const;
    std::string read_text(std::string_view key, std::string_view fallback) const;
    SaveList read_list(std::string_view key) const;
    SaveMap read_map(std::string_view key) const;
};

class MemorySaveStore final : public SaveStore {
public:
    std::optional<SaveValue> load_value(std::string_view key) const override;
    void store_value(std::string_view key, SaveValue value) override;

    // Every key and value, in key order.
    const std::map<std::string, SaveValue, std::less<>>& values() const { return _values; }

private:
    std::map<std::string, SaveValue, std::less<>> _values;
};
