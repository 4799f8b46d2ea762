// The save file as a player's machine may hold it: missing, empty, truncated, binary, a folder,
// in a missing folder, or only under its old name. The real shell starts on each, headless; it
// must start with the defaults for what it cannot read, never crash, keep a damaged file beside
// the new one, say once when it cannot save, and write the next change as a whole file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/store.h"
#include "ui/app_store.h"
#include "shell_script.h"

using namespace engine;
using namespace app_tests;
namespace fs = std::filesystem;

namespace {

std::string scratch_dir(const std::string& name) {
    const fs::path dir = fs::path(temp_path("vantu_save_tests", "")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Started {
    long long coins = -1;
    int unlocked = -1, shooter = -1;
    std::string companion, install_id, toast;
    bool sound = true;
    std::vector<std::string> log;
};

// Starts the shell on the save file at path, opens the daily chest (a write), and reads back.
Started start_on(const std::string& name, const std::string& path) {
    ShellScript s;
    s.name = name;
    s.fresh_save = false;
    s.gap = 2;
    s.configure = [&path](AppConfig& cfg) { cfg.save_path = path; };
    Started out;
    s.steps = {
        [&](VantuApp& a, Platform& p) {
            out.coins = a.play()->coins, out.unlocked = a.play()->unlocked, out.shooter = a.play()->shooter_ix;
            out.companion = a.play()->companion_id, out.install_id = a.install_id(), out.sound = a.sound_on();
            tap(a, p, home_button(a, "chest"));
        },
        [&](VantuApp& a, Platform&) { out.toast = a.last_toast(); },
    };
    EXPECT_TRUE(s.run()) << name;
    out.log = s.log_lines;
    return out;
}

}  // namespace

TEST(SaveFile, UnreadableFilesGiveTheDefaultsAndLoseNothing) {
    struct Case {
        const char* name;
        std::string contents;  // written as the save file's bytes
        bool kept;             // a copy is kept as .bad
        long long coins;       // read before the chest opens
    };
    const std::string good = "[save]\nqv-coins = 120\nqv-unlocked = 7\nqv-companion = \"mint\"\n";
    const Case cases[] = {
        {"empty", "", false, 0},
        {"truncated", good.substr(0, good.size() - 9), true, 120},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18), true, 0},
        {"odd values", "[save]\nqv-coins = -40\nqv-shooter = 99\nqv-companion = \"nobody\"\nqv-unlocked = 0\n", false, 0},
    };
    for (const Case& c : cases) {
        const std::string dir = scratch_dir(c.name);
        const std::string path = dir + "/lumbrel.cfg";
        write(path, c.contents);
        const Started st = start_on(std::string("save-") + c.name, path);
        EXPECT_EQ(st.coins, c.coins) << c.name;
        EXPECT_GE(st.unlocked, 1) << c.name;
        EXPECT_GE(st.shooter, 0) << c.name;
        EXPECT_LE(st.shooter, 6) << c.name;
        EXPECT_TRUE(st.companion == "peach" || st.companion == "mint") << c.name;
        EXPECT_EQ(st.install_id.size(), 6u) << c.name;
        EXPECT_EQ(fs::exists(path + ".bad"), c.kept) << c.name;
        if (c.kept) {
            std::ifstream in(path + ".bad", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.contents) << c.name;
        }
        // The chest's write replaced the file whole: it now reads back cleanly.
        SaveFile after(path);
        EXPECT_EQ(after.load(), LoadStatus::OK) << c.name;
        EXPECT_EQ(after.get("save", "qv-coins").int_or(-1), c.coins + 50) << c.name;
        EXPECT_EQ(after.get("save", "lumbrel-install-id").text_or(""), st.install_id) << c.name;
    }
}

TEST(SaveFile, AFreshStartWritesItsDefaultsAndTheInstallIdAtOnce) {
    const std::string dir = scratch_dir("fresh");
    const Started st = start_on("save-fresh", dir + "/lumbrel.cfg");
    EXPECT_EQ(st.coins, 0);
    EXPECT_EQ(st.unlocked, 1);
    EXPECT_EQ(st.shooter, 3);
    EXPECT_EQ(st.companion, "peach");
    EXPECT_FALSE(st.sound);
    ASSERT_EQ(st.install_id.size(), 6u);
    EXPECT_EQ(st.install_id.find_first_of("IO01"), std::string::npos);
    // A saved id of the wrong length is replaced by a fresh one of six.
    write(dir + "/lumbrel.cfg", "[save]\nlumbrel-install-id = \"ABCDEFG\"\n");
    const Started again = start_on("save-fresh-2", dir + "/lumbrel.cfg");
    EXPECT_EQ(again.install_id.size(), 6u);
}

TEST(SaveFile, AFolderOrAMissingFolderIsSaidOnceAndTheGameRunsOn) {
    const std::string dir = scratch_dir("folder");
    fs::create_directories(dir + "/lumbrel.cfg");
    for (const std::string& path : {dir + "/lumbrel.cfg", dir + "/missing/lumbrel.cfg"}) {
        const Started st = start_on("save-folder", path);
        EXPECT_EQ(st.coins, 0) << path;
        EXPECT_EQ(st.toast, "Progress cannot be saved") << path;
        int said = 0;
        for (const std::string& line : st.log) said += line.find("cannot write " + path) != std::string::npos;
        EXPECT_EQ(said, 1) << path << ": said once";
    }
}

TEST(SaveFile, TheOldFileIsTakenOnceUnderTheNewNames) {
    const std::string dir = scratch_dir("migration");
    write(dir + "/marrowby.cfg", "[save]\nmarrowby-best = 5000\nqv-coins = 120\nrace-name = \"Ann\"\n");
    const Started st = start_on("save-migration", dir + "/lumbrel.cfg");
    EXPECT_EQ(st.coins, 120);
    SaveFile now(dir + "/lumbrel.cfg");
    ASSERT_EQ(now.load(), LoadStatus::OK);
    EXPECT_EQ(now.get("save", "lumbrel-best").int_or(0), 5000);
    EXPECT_EQ(now.get("save", "race-name").text_or(""), "Ann");
    EXPECT_FALSE(now.get("save", "marrowby-best"));
    // The next start leaves both files alone: the old one is not read again.
    write(dir + "/marrowby.cfg", "[save]\nqv-coins = 9999\n");
    const Started next = start_on("save-migration-2", dir + "/lumbrel.cfg");
    EXPECT_EQ(next.coins, 170);
}

// A returning player starts at the furthest level the save file reached: the home screen's
// Play label, the map's marker and the level the shell starts are all that level.
namespace {

struct Resumed {
    int level = -1, home_level = -1, map_level = -1;
    Mode mode = Mode::play;
};

Resumed restart_on(const std::string& name, const std::string& path) {
    ShellScript s;
    s.name = name;
    s.fresh_save = false;
    s.configure = [&path](AppConfig& cfg) { cfg.save_path = path; };
    Resumed out;
    s.steps = {
        [&](VantuApp& a, Platform&) { out.level = a.play()->level, out.home_level = a.home().level; },
        [&](VantuApp& a, Platform& p) { tap(a, p, home_button(a, "play")); },
        [&](VantuApp& a, Platform&) { out.mode = a.play()->mode(), out.map_level = a.map().level; },
    };
    EXPECT_TRUE(s.run()) << name;
    return out;
}

}  // namespace

TEST(SaveFile, ARestartedGameResumesAtTheFurthestLevel) {
    // Levels 1 and 2 won in one run, through the play controller's own win and the dialog's Next.
    const std::string dir = scratch_dir("resume");
    const std::string path = dir + "/lumbrel.cfg";
    {
        ShellScript s;
        s.name = "resume-first";
        s.fresh_save = false;
        s.configure = [&path](AppConfig& cfg) { cfg.save_path = path; };
        s.steps = {
            [](VantuApp& a, Platform& p) { tap(a, p, home_button(a, "play")); },
            [](VantuApp& a, Platform&) {
                a.play()->go_to_level(1);
                a.play()->start();
                a.play()->finish_win();
            },
            [](VantuApp& a, Platform& p) { tap(a, p, a.dialog_button("primary")); },
            [](VantuApp& a, Platform&) {
                EXPECT_EQ(a.play()->level, 2);
                a.play()->finish_win();
            },
        };
        ASSERT_TRUE(s.run());
        SaveFile saved(path);
        ASSERT_EQ(saved.load(), LoadStatus::OK);
        ASSERT_EQ(saved.get("save", "qv-unlocked").int_or(0), 3);
    }
    const Resumed back = restart_on("resume-second", path);
    EXPECT_EQ(back.level, 3);
    EXPECT_EQ(back.home_level, 3) << "home says LEVEL 03";
    EXPECT_EQ(back.mode, Mode::map);
    EXPECT_EQ(back.map_level, 3) << "the map's marker stands on level 3";

    // What "furthest" means for saves further on, written as a player's file would hold them.
    std::string all_three = "{";
    for (int n = 1; n <= 60; ++n) all_three += (n > 1 ? ", \"" : "\"") + std::to_string(n) + "\": 3";
    struct Case {
        const char* name;
        std::string contents;
        int level;
    };
    const Case cases[] = {
        {"nothing saved", "", 1},
        {"the next level is unplayed", "[save]\nqv-unlocked = 5\nqv-stars = {\"1\": 3, \"2\": 1, \"3\": 3, \"4\": 2}\n", 5},
        {"past the map's last level", "[save]\nqv-unlocked = 61\nqv-stars = {\"59\": 3, \"60\": 2}\n", 60},
        {"the last level has three stars", "[save]\nqv-unlocked = 61\nqv-stars = {\"58\": 1, \"60\": 3}\n", 59},
        {"every level has three stars", "[save]\nqv-unlocked = 61\nqv-stars = " + all_three + "}\n", 60},
        {"a hand-edited unlock", "[save]\nqv-unlocked = 0\n", 1},
    };
    for (const Case& c : cases) {
        const std::string file = scratch_dir(std::string("resume-") + std::to_string(&c - cases)) + "/lumbrel.cfg";
        write(file, c.contents);
        const Resumed r = restart_on(std::string("resume-case-") + std::to_string(&c - cases), file);
        EXPECT_EQ(r.level, c.level) << c.name;
        EXPECT_EQ(r.home_level, c.level) << c.name;
        EXPECT_EQ(r.map_level, c.level) << c.name;
    }

    // Read again mid-game (another copy wrote the file), the save moves the marker's goal but
    // never the level being played.
    const std::string again = scratch_dir("resume-reread") + "/lumbrel.cfg";
    write(again, "[save]\nqv-unlocked = 12\n");
    AppSaveStore store(again);
    store.open();
    VantuPlay play;
    play.go_to_level(7);
    play.load_save(store);
    EXPECT_EQ(play.level, 7);
    EXPECT_EQ(play.resume_level(), 12);
}

TEST(SaveFile, APartlyDamagedOldFileStillGivesWhatItCanRead) {
    const std::string dir = scratch_dir("migration-damaged");
    write(dir + "/marrowby.cfg", "[save]\nmarrowby-best = 5000\nqv-coins = 120\nqv-unlocked = \"half a li\n");
    const Started st = start_on("save-migration-damaged", dir + "/lumbrel.cfg");
    EXPECT_EQ(st.coins, 120);
    SaveFile now(dir + "/lumbrel.cfg");
    ASSERT_EQ(now.load(), LoadStatus::OK);
    EXPECT_EQ(now.get("save", "lumbrel-best").int_or(0), 5000);
}

// Two copies of the game on one save (two browser tabs, two windows), each holding the values
// it read at its start. A copy writes only what it changed; progress merges by the better
// value, coins by what each copy earned, and a copy that met the other's values says so.
TEST(SaveFile, TwoCopiesOnOneSaveKeepEachOthersProgress) {
    const std::string path = scratch_dir("two_copies") + "/lumbrel.cfg";
    AppSaveStore first(path), second(path);
    first.open();
    first.store_value("qv-coins", int64_t{135});
    first.store_value("qv-unlocked", int64_t{2});
    second.open();  // opened now: it has 135 coins and 2 levels

    // The first copy wins level 2; the second, not told, switches the music off.
    first.store_value("qv-coins", int64_t{220});
    first.store_value("qv-unlocked", int64_t{3});
    first.store_value("qv-stars", SaveMap{{"1", 3}, {"2", 2}});
    first.store_value("qv-shooters-owned", SaveList{0, 1, 2, 3, 5});
    second.store_value("qv-music", std::string("off"));
    second.store_value("qv-unlocked", int64_t{2});  // what it holds already: not written
    EXPECT_TRUE(second.take_news()) << "the write met the other copy's values";
    EXPECT_EQ(second.read_int("qv-coins", 0), 220);
    {
        AppSaveStore later(path);
        later.open();
        EXPECT_EQ(later.read_int("qv-coins", 0), 220);
        EXPECT_EQ(later.read_int("qv-unlocked", 0), 3);
        EXPECT_EQ(later.read_text("qv-music", ""), "off");
    }

    // The second copy, now on the merged values, earns 15 coins and stars of its own.
    second.store_value("qv-coins", int64_t{235});
    EXPECT_FALSE(second.take_news());
    second.store_value("qv-stars", SaveMap{{"1", 2}, {"3", 1}});
    second.store_value("qv-shooters-owned", SaveList{0, 1, 2, 3, 4});
    second.store_value("qv-unlocked", int64_t{4});
    AppSaveStore later(path);
    later.open();
    EXPECT_EQ(later.read_int("qv-coins", 0), 235);
    EXPECT_EQ(later.read_map("qv-stars"), (SaveMap{{"1", 3}, {"2", 2}, {"3", 1}}));
    EXPECT_EQ(later.read_list("qv-shooters-owned"), (SaveList{0, 1, 2, 3, 5, 4}));
    EXPECT_EQ(later.read_int("qv-unlocked", 0), 4);

    // The first copy takes the file as the second left it, and an older unlock stays behind.
    EXPECT_TRUE(first.reload());
    EXPECT_EQ(first.read_int("qv-coins", 0), 235);
    EXPECT_FALSE(first.reload()) << "nothing new the second time";
    first.store_value("qv-unlocked", int64_t{3});
    later.load();
    EXPECT_EQ(later.read_int("qv-unlocked", 0), 4);
}

// A copy spending coins the other copy has meanwhile earned keeps both: neither write is lost.
TEST(SaveFile, CoinsSpentInOneCopyAndEarnedInAnotherBothCount) {
    const std::string path = scratch_dir("two_wallets") + "/lumbrel.cfg";
    AppSaveStore first(path), second(path);
    first.open();
    first.store_value("qv-coins", int64_t{500});
    second.open();
    first.store_value("qv-coins", int64_t{560});   // +60 from a win
    second.store_value("qv-coins", int64_t{200});  // -300 for a launcher
    AppSaveStore later(path);
    later.open();
    EXPECT_EQ(later.read_int("qv-coins", 0), 260);
}
