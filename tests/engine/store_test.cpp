// The settings file with real files in a temporary folder: typed values read back as written,
// damaged files keep what they can, and writes replace the file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/file_writer.h"
#include "engine/store.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Gives each file test an empty folder of its own and removes it afterwards. SaveFile is tested by
// writing with one object and loading with a second, so that only what reached the disk counts;
// damaged input is put there byte for byte with write_raw. The StoreValues tests need no folder,
// as they work on text and memory alone. FileWriter, which saves from its own thread, is checked
// by reading the file back after a flush or after the writer is gone.
struct StoreFiles : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // Named after the running test, so tests do not share files. Clearing it first removes
        // what an interrupted run may have left behind.
        dir = fs::temp_directory_path() /
              ("vantu_store_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code these calls report failure without throwing, so cleanup cannot fail a
        // test. Owner permissions are restored first because a locked folder could not be emptied.
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, ec);
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    void write_raw(const std::string& name, const std::string& text) const {
        // Binary mode keeps line ends and control bytes as given. The temporary stream closes at
        // the end of the statement, so the file is complete when the caller loads it.
        std::ofstream(dir / name, std::ios::binary) << text;
    }
};

TEST(StoreValues, EveryKindRoundTripsThroughText) {
    const StoreValue cases[] = {
        StoreValue(0), StoreValue(int64_t{-9000000000}), StoreValue(37.5), StoreValue(2.0), StoreValue(-1e-7),
        StoreValue(""), StoreValue("Ann \"A\" Lee\\"), StoreValue("line\nbreak\ttab \xC3\xA9"),
        StoreValue::list_of({0, 1, 2, 3}), StoreValue(StoreValue::List{}),
        StoreValue::map_of({{"1", 3}, {"12", 2}}), StoreValue(StoreValue::Map{}),
        StoreValue(StoreValue::List{StoreValue("x"), StoreValue(1.5), StoreValue::list_of({7})}),
    };
    for (const StoreValue& v : cases) {
        const std::string text = format_value(v);
        // The file holds one entry per line, so a line break inside a text has to be written as an
        // escape.
        EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "a value stays on its line: " << text;
        const auto back = parse_value(text);
        ASSERT_TRUE(back.has_value()) << text;
        EXPECT_EQ(*back, v) << text;
        // The kind is compared too, since a real such as 2.0 must not come back as the whole
        // number 2.
        EXPECT_EQ(back->kind(), v.kind()) << text;
    }
}

TEST(StoreValues, OnlyWholeNumbersReadAsWholeNumbers) {
    EXPECT_EQ(StoreValue(2.0).as_int().value_or(0), 2);
    EXPECT_EQ(StoreValue(-7.0).as_int().value_or(0), -7);
    EXPECT_FALSE(StoreValue(2.5).as_int().has_value());
    EXPECT_FALSE(StoreValue(-0.25).as_int().has_value());
    // This value has no fraction but is far beyond 64 bits, so it must be refused and not
    // converted.
    EXPECT_FALSE(StoreValue(1e300).as_int().has_value());
}

TEST(StoreValues, ParsingIsStrictAboutOneWholeValue) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {"42", true}, {"-3", true}, {"+7", true}, {"1.5e3", true}, {"\"x\"", true}, {"[1, 2]", true},
        {"{\"a\": 1}", true}, {"[]", true}, {" [ 1 , [2] ] ", true},
        {"", false}, {"abc", false}, {"\"open", false}, {"[1, 2", false}, {"{\"a\" 1}", false},
        {"{a: 1}", false}, {"12 13", false}, {"\"bad \\q escape\"", false}, {"[1,]", false}, {"-", false},
    };
    // The whole input must be one value: spaces around it are accepted, but "12 13" fails because
    // something is left over, and "[1,]" because a comma must be followed by an item.
    for (const auto& c : cases) EXPECT_EQ(parse_value(c.text).has_value(), c.ok) << c.text;
    EXPECT_EQ(parse_value("1.5e3")->as_number(), 1500.0);
    EXPECT_EQ(parse_value("\"\\u00e9\"")->as_text(), "\xC3\xA9");
}

TEST(StoreValues, LookupsFallBackByKind) {
    // Nothing is loaded or saved here, so the path is never used.
    SaveFile f("unused");
    f.set("save", "n", 5);
    f.set("save", "t", "on");
    f.set("save", "r", 40.0);
    EXPECT_EQ(f.get("save", "n").int_or(0), 5);
    EXPECT_EQ(f.get("save", "r").int_or(0), 40);  // a whole real counts as a whole number
    // The key exists but holds text, and text is not turned into a number, so the fallback is
    // returned as if the key were missing.
    EXPECT_EQ(f.get("save", "t").int_or(-1), -1);
    EXPECT_EQ(f.get("save", "n").text_or("off"), "off");
    EXPECT_EQ(f.get("save", "missing").number_or(0.5), 0.5);
    EXPECT_EQ(f.get("other", "n").int_or(9), 9);
}

TEST_F(StoreFiles, WritesAndReadsBackEveryTypeInOrder) {
    SaveFile a(file("lumbrel.cfg"));
    // A missing file has a status of its own, and the object can be filled and saved all the same.
    EXPECT_EQ(a.load(), LoadStatus::MISSING);
    a.set("save", "qv-coins", 120);
    a.set("save", "lumbrel-effects", 37.5);
    a.set("save", "race-name", "Zoë \"Z\"");
    a.set("save", "qv-shooters-owned", StoreValue::list_of({0, 1, 2, 3, 5}));
    a.set("save", "qv-stars", StoreValue::map_of({{"1", 3}, {"12", 2}}));
    a.set("save", "qv-coins", 125);  // replaced in place, keeping its position
    ASSERT_TRUE(a.save());
    // The temporary file must be gone after a successful save.
    EXPECT_FALSE(fs::exists(file("lumbrel.cfg.tmp")));

    SaveFile b(file("lumbrel.cfg"));
    EXPECT_EQ(b.load(), LoadStatus::OK);
    // The order is that of the first set for each key, so the later change to qv-coins leaves it
    // in front.
    EXPECT_EQ(b.keys("save"), (std::vector<std::string>{"qv-coins", "lumbrel-effects", "race-name",
                                                        "qv-shooters-owned", "qv-stars"}));
    EXPECT_EQ(b.get("save", "qv-coins").int_or(0), 125);
    EXPECT_EQ(b.get("save", "lumbrel-effects").number_or(0), 37.5);
    EXPECT_EQ(b.get("save", "race-name").text_or(""), "Zoë \"Z\"");
    EXPECT_EQ(b.get("save", "qv-shooters-owned").value->int_list(), (std::vector<int64_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(b.get("save", "qv-stars").value->int_map(), (std::map<std::string, int64_t>{{"1", 3}, {"12", 2}}));
    // Loading and writing again gives the same text, so repeated saves do not alter an untouched
    // file.
    EXPECT_EQ(b.to_text(), a.to_text());
}

TEST_F(StoreFiles, DamagedFileKeepsEveryReadableLine) {
    write_raw("lumbrel.cfg",
              "; written by hand\n"
              "[save]\n"
              "qv-coins = 120\n"
              "qv-stars = {\"1\": 3, \"2\": \n"    // cut off mid-value
              "garbage line without equals\n"
              "race-name = \"Ann\"\r\n"           // Windows line end
              "= 5\n"
              "[broken\n"
              "qv-unlocked = 7\n"
              "\x01\x02\xFF\xFE = [1\n"
              "[other]\n"
              "x = 1.25");                        // no final newline
    SaveFile f(file("lumbrel.cfg"));
    // Unreadable lines are skipped one by one and the load reports PARTIAL; a bad line does not
    // stop the ones after it.
    EXPECT_EQ(f.load(), LoadStatus::PARTIAL);
    EXPECT_EQ(f.get("save", "qv-coins").int_or(0), 120);
    EXPECT_EQ(f.get("save", "race-name").text_or(""), "Ann");
    // The unclosed "[broken" does not start a section, so this key still belongs to "save".
    EXPECT_EQ(f.get("save", "qv-unlocked").int_or(0), 7);
    EXPECT_FALSE(f.get("save", "qv-stars"));
    EXPECT_EQ(f.get("other", "x").number_or(0), 1.25);
    // The three are qv-coins, race-name and qv-unlocked; none of the damaged lines left a key
    // behind.
    EXPECT_EQ(f.keys("save").size(), 3u);
}

TEST_F(StoreFiles, KeysBeforeAnySectionStayOutsideEverySectionWhenSaved) {
    write_raw("loose.cfg", "x = 1\n[save]\nqv-coins = 5\n");
    SaveFile f(file("loose.cfg"));
    ASSERT_EQ(f.load(), LoadStatus::OK);
    // Adds to the section after loading, so the save has to place the loose key correctly next to
    // new content. Written below "[save]", x would be read back as part of that section.
    f.set("save", "qv-stars", 2);
    ASSERT_TRUE(f.save());
    SaveFile back(file("loose.cfg"));
    EXPECT_EQ(back.load(), LoadStatus::OK) << back.to_text();
    EXPECT_EQ(back.get("", "x").int_or(0), 1);
    EXPECT_EQ(back.keys("save"), (std::vector<std::string>{"qv-coins", "qv-stars"}));
    EXPECT_EQ(back.to_text(), f.to_text());
}

TEST_F(StoreFiles, BinaryJunkLoadsAsNothingWithoutCrashing) {
    std::string junk;
    // 7919 is odd, so every run of 256 steps produces each byte value once, including quotes,
    // brackets and line ends. The junk is the same on every run.
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) % 256);
    write_raw("junk.cfg", junk);
    SaveFile f(file("junk.cfg"));
    const LoadStatus s = f.load();
    // Either status is accepted; what matters is that the object can still be changed, saved and
    // read back.
    EXPECT_TRUE(s == LoadStatus::PARTIAL || s == LoadStatus::OK);
    f.set("save", "k", 1);
    EXPECT_TRUE(f.save());
    SaveFile g(file("junk.cfg"));
    g.load();
    EXPECT_EQ(g.get("save", "k").int_or(0), 1);
}

TEST_F(StoreFiles, FailedWriteLeavesThePreviousFileWhole) {
    SaveFile f(file("keep.cfg"));
    f.set("save", "qv-coins", 10);
    ASSERT_TRUE(f.save());
    // A folder where the temporary file cannot be made.
    const std::string blocked = file("no-such-folder/keep.cfg");
    // The parent folder does not exist, and save reports failure instead of creating it.
    SaveFile g(blocked);
    g.set("save", "qv-coins", 99);
    EXPECT_FALSE(g.save());
    // A directory in the way of the rename target.
    fs::create_directories(dir / "is-a-dir.cfg" / "inside");
    // The target is a directory with something in it, so the rename cannot replace it. Save must
    // then fail and also remove the temporary file it had already written.
    SaveFile h(file("is-a-dir.cfg"));
    h.set("save", "x", 1);
    EXPECT_FALSE(h.save());
    EXPECT_FALSE(fs::exists(file("is-a-dir.cfg.tmp")));
    SaveFile back(file("keep.cfg"));
    EXPECT_EQ(back.load(), LoadStatus::OK);
    EXPECT_EQ(back.get("save", "qv-coins").int_or(0), 10);
}

// The writer thread: a burst of whole files for one path ends as the newest, a file that
// cannot be written is reported and the next good write clears it, and a writer that goes
// away takes nothing it was handed with it.
TEST_F(StoreFiles, TheWriterThreadLandsTheNewestFileAndLosesNoneWhenItEnds) {
    const std::string path = file("save.cfg");
    {
        FileWriter writer;
        for (int i = 0; i < 50; ++i) writer.write(path, "[save]\nqv-coins = " + std::to_string(i) + "\n");
        // Waits until the queued writes are done. Without it, last_ok and the file could still
        // reflect an earlier write.
        writer.flush();
        EXPECT_TRUE(writer.last_ok());
        // Writes still waiting for the same path may be replaced by newer ones, so the number done
        // depends on timing and only its upper bound is fixed.
        EXPECT_LE(writer.writes_done(), 50u);
        EXPECT_EQ(read_text_file(path).value_or(""), "[save]\nqv-coins = 49\n");

        fs::create_directories(dir / "folder");
        writer.write(file("folder"), "x");
        writer.flush();
        EXPECT_FALSE(writer.last_ok()) << "a folder is not a file";
        writer.write(path, "[save]\nqv-coins = 50\n");
        writer.flush();
        EXPECT_TRUE(writer.last_ok());
        writer.write(path, "[save]\nqv-coins = 51\n");  // still waiting when the writer goes
    }
    // The inner scope has closed, so the writer's destructor has finished the last write before
    // the file is read.
    EXPECT_EQ(read_text_file(path).value_or(""), "[save]\nqv-coins = 51\n");
    // The failed write left the folder in place and did not put a file there.
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

TEST_F(StoreFiles, KeysThatCouldNotBeReadBackAreRefused) {
    SaveFile f(file("keys.cfg"));
    // Each of these would read back as something else: "a=b" would split at its first equals sign,
    // "[x" looks like a section, "; note" like a comment, and the leading space would be trimmed.
    // They are dropped without stopping the caller.
    for (const char* bad : {"", "a=b", "line\nbreak", "[x", "; note", " padded"}) f.set("save", bad, 1);
    f.set("save", "ok-key", 1);
    EXPECT_EQ(f.keys("save"), (std::vector<std::string>{"ok-key"}));
    EXPECT_TRUE(f.erase("save", "ok-key"));
    // The result tells whether a key was actually removed, so erasing it a second time gives
    // false.
    EXPECT_FALSE(f.erase("save", "ok-key"));
}

}  // namespace
}  // namespace engine
