// Name forms: which names are refused for hidden characters, which spellings are one player,
// and that the name filter reads styled letters as the letters they show. Built twice: with
// the full Unicode tables (the server and the desktop game) and with the small built-in table
// of the web build, which must agree on everything people actually paste.

#include <gtest/gtest.h>

#include <string>

#include "rules/name_forms.h"

// The suite's name says which table it ran on.
#ifndef NAME_FORMS_SUITE
#define NAME_FORMS_SUITE NameForms
#endif

namespace {

TEST(NAME_FORMS_SUITE, HiddenAndControlCharactersAreRefused) {
    const char* hidden[] = {
        "Al\u200Bice",      // zero-width space
        "\uFEFFAlice",      // byte-order mark
        "Ali\u200Dce",      // zero-width joiner
        "\u202EecilA",      // right-to-left override
        "Alice\u2066",      // left-to-right isolate
        "Ali\u00ADce",      // soft hyphen
        "Alice\u3164",      // Hangul filler, draws as nothing
        "Tab\tName",        // control
        "Next\u0085Line",   // C1 control
        "A\uE000lice",      // private use
        "Alice\uFE0F",      // variation selector
        "bad\xC3",          // cut-off UTF-8
        "\xC0\xAF",         // overlong form
    };
    for (const char* name : hidden) {
        EXPECT_FALSE(NameForms::visible_only(name)) << name;
        EXPECT_FALSE(NameForms::is_clean(name)) << name;
        EXPECT_EQ(NameForms::key(name), "") << name;
    }
    for (const char* name : {"Alice", "Zoë Ünal", "李小龙", "Ｓａｍ", "José-María", "O'Neil"}) {
        EXPECT_TRUE(NameForms::visible_only(name)) << name;
    }
}

TEST(NAME_FORMS_SUITE, SpellingsOfOneLookAreOnePlayer) {
    EXPECT_EQ(NameForms::key("ALICE"), "alice");
    EXPECT_EQ(NameForms::key("Ａｌｉｃｅ"), "alice");  // fullwidth
    EXPECT_EQ(NameForms::key("Ada  Ray"), "ada ray");
    EXPECT_EQ(NameForms::key("Player"), "player");
    EXPECT_EQ(NameForms::key("ＰＬＡＹＥＲ"), "player");
    if (!NameForms::full_unicode()) GTEST_SKIP() << "the rest needs the full Unicode tables";
    EXPECT_EQ(NameForms::key("Éva Ray"), NameForms::key("éva ray"));
    EXPECT_EQ(NameForms::key("E\u0301va"), NameForms::key("Éva")) << "decomposed accents compose";
    EXPECT_EQ(NameForms::key("Straße"), NameForms::key("STRASSE"));
    EXPECT_EQ(NameForms::key("\U0001D400\U0001D425\U0001D422\U0001D41C\U0001D41E"), "alice");  // bold maths letters
    EXPECT_EQ(NameForms::key("ΣΟΦΙΑ"), NameForms::key("σοφια"));
}

TEST(NAME_FORMS_SUITE, TheFilterReadsStyledLettersAsTheLettersTheyShow) {
    // Fullwidth forms of blocked words from both lists, and one in styled capitals.
    for (const char* name : {"ｆｕｃｋ", "ＢＩＴＣＨ", "ｘｘｈｉｔｌｅｒｘｘ", "ｎａｚｉ", "Ｐｏｒｎ"}) {
        EXPECT_FALSE(NameForms::is_clean(name)) << name;
    }
    for (const char* name : {"Ｓａｍ", "Cassandra", "Zoë", "Hancock"}) EXPECT_TRUE(NameForms::is_clean(name)) << name;
    if (!NameForms::full_unicode()) return;
    EXPECT_FALSE(NameForms::is_clean("\U0001D41F\U0001D42E\U0001D41C\U0001D424"));  // bold maths "fuck"
    EXPECT_FALSE(NameForms::is_clean("ⓝⓐⓩⓘ"));                                     // circled letters
}

}  // namespace
