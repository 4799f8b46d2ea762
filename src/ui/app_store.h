#pragma once
// ui/app_store: the game's save store kept in the engine's settings file.
//
// AppSaveStore is the SaveStore the play controller reads its progress from, backed by one
// engine SaveFile (section "save"). The shell opens it once at start-up and every store_value
// writes the whole file (atomically: a temporary file renamed over the old one), so progress
// survives a crash right after a win. During start-up the writes are made at once; once the
// shell calls write_in_background(), each goes to a writer thread (engine/file_writer), so a
// win's half a dozen saves cost the frame only the formatting: the file is on disk a moment
// later, and always before the program ends (flush(), and the destructor). Values keep their
// types: whole numbers, texts, lists of whole numbers, maps to whole numbers.
//
// One save, several writers: another copy of the game (a second browser tab, a second window)
// may write the same file meanwhile. A value stored unchanged is not written, and each write
// first reads the file again and puts only the keys this copy changed since its last write into
// it, so a copy never writes back an old value of a key it did not change. Progress that only
// grows merges by the better value: levels unlocked and the best score by the higher number,
// stars per level by the higher count, owned launchers by their union. Coins merge by what this
// copy earned or spent since it last looked, so two copies' wins both count. Every other key
// takes the last writer's value. This holds where writes are made at once (the web's storage,
// and start-up); a writer thread's queue is this copy's own and is not re-read. reload() takes
// the file as another copy left it.
//
// Failures: a missing file gives an empty store. A file with damaged lines keeps what it can
// read; such a file (truncated, binary, hand-edited) is first copied beside itself with the
// suffix ".bad", so the next write, which replaces the file whole, loses nothing the player
// could still recover. A file that cannot be written keeps the values in memory for the run;
// write_ok() tells the shell so it can say it once (for a write in the background, once it has
// been tried).

#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "engine/file_writer.h"
#include "engine/store.h"
#include "game/save_store.h"

class AppSaveStore final : public SaveStore {
public:
    static constexpr const char* SECTION = "save";

    explicit AppSaveStore(std::string path) : _file(std::move(path)) {}

    // What open() found.
    struct Opened {
        engine::LoadStatus status = engine::LoadStatus::MISSING;
        std::string kept_as;  // where a damaged file was copied, or empty
    };
    // Reads the file, keeping a copy of a damaged one (see above).
    Opened open();
    // Reads the file; see engine::LoadStatus.
    engine::LoadStatus load();
    // Takes the file as another copy of the game left it: true when anything changed.
    bool reload();
    // Whether the last writes brought in values another copy had written meanwhile (then the
    // game takes its state from the store again); cleared by asking.
    bool take_news() { return std::exchange(_news, false); }
    // Writes the file (now, or hands it to the writer thread); false when it is known not to
    // have been written.
    bool save();
    const std::string& path() const { return _file.path(); }
    // Whether the last finished write reached the disk (true before any write).
    bool write_ok() const { return _in_background ? _writer.last_ok() : _write_ok; }
    // From now on writes go to the writer thread.
    void write_in_background() { _in_background = true; }
    // Waits until every write handed over is on disk (or has failed).
    void flush() { _writer.flush(); }

    // Takes every key of an older save file, renamed from the old prefix "marrowby-" to
    // "lumbrel-" (other keys keep their names), then writes this store. False, changing
    // nothing, when the old file cannot be read.
    bool copy_from_old(const std::string& old_path);

    std::optional<SaveValue> load_value(std::string_view key) const override;
    void store_value(std::string_view key, SaveValue value) override;

    // The value two writers' values of one key merge to (see above): `base` is what the writer of
    // `ours` had read before it changed it.
    static engine::StoreValue merged(std::string_view key, const engine::StoreValue* theirs, const engine::StoreValue& ours,
                                     const engine::StoreValue* base);

private:
    bool _merges_on_write() const;
    void _merge_file_into_ours();

    engine::SaveFile _file;
    engine::SaveFile _base{""};        // the file as this copy last read or wrote it
    std::set<std::string> _changed;    // keys changed since then
    bool _news = false;
    bool _write_ok = true;
    bool _in_background = false;
    engine::FileWriter _writer;  // last: it finishes its writes before the rest goes
};
