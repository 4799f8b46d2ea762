#pragma once
// engine/store: the per-user settings file — INI sections of typed key/value lines.
//
//   SaveFile save(platform.data_dir() + "lumbrel.cfg");
//   save.load();                                      // missing or corrupt: keeps what it can
//   int64_t coins = save.get("save", "qv-coins").int_or(0);
//   save.set("save", "qv-stars", StoreValue::map_of({{"1", 3}, {"2", 2}}));
//   save.save();                                      // whole file, atomically
//
// The text form, one value per line:
//   [save]
//   qv-coins = 120                        whole number
//   lumbrel-effects = 37.5                number with a fraction
//   race-name = "Ann \"A\" Lee"           text, with \" \\ \n \t \uXXXX escapes
//   qv-shooters-owned = [0, 1, 2, 3]      list (of any values)
//   qv-stars = {"1": 3, "12": 2}          map from text to values
// Lines starting with ';' or '#' are comments. Keys keep the order they were first set in.
//
// Failures are values: load() reports MISSING, OK, PARTIAL (some lines could not be read and
// were skipped; every other line is kept) or UNREADABLE; save() returns false when the file could
// not be written (unlogged: the caller says so), leaving the previous file whole, because it
// writes a temporary file, flushes it to disk and renames it over the old one. Nothing throws.
// On the web the "file" is an entry in the page's local storage under the same path
// (store_io_web.cpp).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class StoreValue {
public:
    using List = std::vector<StoreValue>;
    using Map = std::vector<std::pair<std::string, StoreValue>>;  // in file order
    enum class Kind : uint8_t { INT, REAL, TEXT, LIST, MAP };

    StoreValue() : _v(int64_t{0}) {}
    StoreValue(int v) : _v(int64_t{v}) {}
    StoreValue(int64_t v) : _v(v) {}
    StoreValue(double v) : _v(v) {}
    StoreValue(std::string v) : _v(std::move(v)) {}
    StoreValue(const char* v) : _v(std::string(v)) {}
    StoreValue(List v) : _v(std::move(v)) {}
    StoreValue(Map v) : _v(std::move(v)) {}
    static StoreValue list_of(const std::vector<int64_t>& xs);
    static StoreValue map_of(const std::map<std::string, int64_t>& m);

    Kind kind() const { return static_cast<Kind>(_v.index()); }
    // A whole number (also a real with no fraction); none for other kinds.
    std::optional<int64_t> as_int() const;
    // Any number.
    std::optional<double> as_number() const;
    std::optional<std::string> as_text() const;
    const List* as_list() const { return std::get_if<List>(&_v); }
    const Map* as_map() const { return std::get_if<Map>(&_v); }
    // The whole numbers of a list / map; entries of other kinds are skipped.
    std::vector<int64_t> int_list() const;
    std::map<std::string, int64_t> int_map() const;

    friend bool operator==(const StoreValue& a, const StoreValue& b) { return a._v == b._v; }

private:
    std::variant<int64_t, double, std::string, List, Map> _v;
};

// An optional value with fallbacks, as get() returns it.
struct StoreLookup {
    std::optional<StoreValue> value;
    int64_t int_or(int64_t fallback) const;
    double number_or(double fallback) const;
    std::string text_or(const std::string& fallback) const;
    explicit operator bool() const { return value.has_value(); }
};

// The text form of one value, and back (none when the text is not a whole value).
std::string format_value(const StoreValue& v);
std::optional<StoreValue> parse_value(std::string_view text);

enum class LoadStatus : uint8_t { MISSING, OK, PARTIAL, UNREADABLE };

class SaveFile {
public:
    explicit SaveFile(std::string path) : _path(std::move(path)) {}

    const std::string& path() const { return _path; }
    // Replaces the contents with the file's; see LoadStatus.
    LoadStatus load();
    // Replaces the contents with parsed text; PARTIAL when some lines were skipped.
    LoadStatus parse(std::string_view text);
    // Writes every section atomically; false if it could not.
    bool save() const;
    std::string to_text() const;

    StoreLookup get(const std::string& section, const std::string& key) const;
    void set(const std::string& section, const std::string& key, StoreValue value);
    bool erase(const std::string& section, const std::string& key);
    std::vector<std::string> keys(const std::string& section) const;
    std::vector<std::string> sections() const;
    void clear() { _sections.clear(); }

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, StoreValue>> entries;
    };
    Section* _find(const std::string& name);
    const Section* _find(const std::string& name) const;

    std::string _path;
    std::vector<Section> _sections;
};

// ---- File access (store_io_*.cpp) -----------------------------------------------------------
// The whole file as text; none if missing. `unreadable` is set when it exists but cannot be read.
std::optional<std::string> read_text_file(const std::string& path, bool* unreadable = nullptr);
// Writes temp file, flushes to disk, renames over path, syncs the folder. False on any failure.
bool write_file_atomic(const std::string& path, std::string_view bytes);

}  // namespace engine
