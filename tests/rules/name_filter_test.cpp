/*
 * Checks NameFilter::is_clean against the filter's own tables: stems refused anywhere in a name,
 * words refused only when they stand alone, and characters read as letters. Most loops take each
 * table entry, let the helpers build disguised or harmless spellings of it, and pass those to
 * is_clean, so a new entry is covered without adding cases. The helpers rely on what the table
 * tests check, above all that entries are a-z only and at least three letters long. The remaining
 * tests use fixed names for joining single letters, malformed bytes, very long input and ordinary
 * names. No state passes between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "rules/name_filter.h"

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

// Empty text passes, because all_of is true for an empty range; the minimum length in the table
// test is what rules out an empty entry. The plain range comparison does not depend on the locale
// and also works for bytes that are negative as char.
bool only_lower_letters(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// Only used on list entries, which hold nothing but a-z.
std::string upper_case(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        // Shifts by the fixed distance between the cases: 'n' is 110, and 110 - 97 + 65 = 78 is
        // 'N'. The shift is unconditional, so a digit or separator would turn into some other
        // byte; apply this before adding either.
        c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// Unlike upper_case, this takes mixed-case names: bytes outside A-Z, including those of UTF-8
// sequences, are kept as they are.
std::string ascii_lower_case(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

// "nazi" -> "NaZi"
std::string alternating_case(std::string_view text) {
    std::string result(text);
    // Steps over even positions only, so a three-letter entry gets capitals at both ends: "ass"
    // becomes "AsS".
    for (std::size_t i = 0; i < result.size(); i += 2) {
        result[i] = static_cast<char>(result[i] - 'a' + 'A');
    }
    return result;
}

// "ass" with "." -> "a.s.s"
std::string spelled_out(std::string_view word, std::string_view separator) {
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // The separator goes between letters only, so n letters get n - 1 separators and the
        // result starts and ends with a letter. Callers can therefore put text before or after it
        // without a stray separator at the join.
        if (i > 0) {
            result += separator;
        }
        result += word[i];
    }
    return result;
}

// Every character the filter reads as `letter`.
std::vector<char> lookalikes_of(char letter) {
    // Keeps the table's order, which all_lookalikes relies on when it takes the first option. A
    // letter without a lookalike gives an empty list.
    std::vector<char> result;
    for (const NameFilter::Lookalike& lookalike : NameFilter::LOOKALIKES) {
        if (lookalike.letter == letter) {
            result.push_back(lookalike.from);
        }
    }
    return result;
}

// Each letter that has a lookalike replaced by its first one: "porn" -> "p0rn".
std::string all_lookalikes(std::string_view word) {
    std::string result(word);
    for (char& c : result) {
        const std::vector<char> options = lookalikes_of(c);
        // Letters without a lookalike stay as they are; front() on an empty vector would be
        // undefined. A word with no replaceable letter comes back unchanged, and the variant then
        // just repeats the plain spelling.
        if (!options.empty()) {
            c = options.front();
        }
    }
    return result;
}

// Every spelling of `word` with exactly one letter replaced by one of its lookalikes.
std::vector<std::string> single_lookalike_variants(std::string_view word) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        for (char from : lookalikes_of(word[i])) {
            // Starts from the original word each time, so replacements do not pile up. The result
            // holds one variant per pair of position and lookalike, and is empty if no letter has
            // one.
            std::string variant(word);
            variant[i] = from;
            result.push_back(variant);
        }
    }
    return result;
}

// The first vowel replaced by the same vowel with an acute accent (two UTF-8 bytes), or an
// empty string when the word has no vowel.
std::string with_accented_vowel(std::string_view word) {
    static const std::vector<std::pair<char, std::string>> ACCENTED = {
        {'a', "\xC3\xA1"}, {'e', "\xC3\xA9"}, {'i', "\xC3\xAD"},
        {'o', "\xC3\xB3"}, {'u', "\xC3\xBA"}, {'y', "\xC3\xBD"},
    };
    // Positions are the outer loop, so the earliest vowel in the word wins, whatever the order of
    // the table. As y counts as a vowel, "dyke" has its y replaced and not its e. With the loops
    // swapped, a later 'a' would be chosen before an earlier 'o'.
    for (std::size_t i = 0; i < word.size(); ++i) {
        for (const auto& [plain, accented] : ACCENTED) {
            if (word[i] == plain) {
                return std::string(word.substr(0, i)) + accented + std::string(word.substr(i + 1));
            }
        }
    }
    return {};
}

std::vector<std::string_view> all_entries() {
    // The views own no text; they point into the tables' entries and are cheap to copy.
    std::vector<std::string_view> entries(NameFilter::BLOCKED_ANYWHERE.begin(),
                                          NameFilter::BLOCKED_ANYWHERE.end());
    entries.insert(entries.end(), NameFilter::BLOCKED_WORDS.begin(),
                   NameFilter::BLOCKED_WORDS.end());
    return entries;
}

}  // namespace

// ---- The tables -----------------------------------------------------------------------

TEST(NameFilterTables, EntriesAreLowerCaseLettersOfTheirListsLength) {
    struct Case {
        const char* list;
        std::vector<std::string_view> entries;
        std::size_t size, min_length, max_length;
    };
    // Sizes and length limits are written out by hand, so adding or removing an entry means
    // updating its row here. The minimum of 3 also matters elsewhere: later tests cut entries
    // after the second letter and need at least one letter in the rest.
    const std::vector<Case> cases = {
        {"anywhere",
         {NameFilter::BLOCKED_ANYWHERE.begin(), NameFilter::BLOCKED_ANYWHERE.end()}, 24, 3, 9},
        {"words", {NameFilter::BLOCKED_WORDS.begin(), NameFilter::BLOCKED_WORDS.end()}, 17, 3, 6},
    };
    for (const Case& c : cases) {
        // Names the list in each failure below; the size check alone would not say which list it
        // was about.
        SCOPED_TRACE(c.list);
        EXPECT_EQ(c.entries.size(), c.size);
        for (std::string_view entry : c.entries) {
            EXPECT_TRUE(only_lower_letters(entry)) << entry;
            EXPECT_GE(entry.size(), c.min_length) << entry;
            EXPECT_LE(entry.size(), c.max_length) << entry;
        }
    }
}

// Both lists are checked together, so an entry that appears once in each also fails. The set
// compares the text of the views, not their addresses.
TEST(NameFilterTables, NoEntryIsListedTwice) {
    const std::vector<std::string_view> entries = all_entries();
    const std::set<std::string_view> distinct(entries.begin(), entries.end());
    EXPECT_EQ(distinct.size(), entries.size());
}

// A whole word that contained an anywhere stem would be refused inside longer names too,
// which defeats the point of listing it as a whole word.
TEST(NameFilterTables, NoWholeWordContainsAnAnywhereStem) {
    for (std::string_view word : NameFilter::BLOCKED_WORDS) {
        for (std::string_view stem : NameFilter::BLOCKED_ANYWHERE) {
            // Also fails when a word equals a stem. WordInsideALongerWordPasses depends on this
            // rule: with a stem inside the word, gluing on a "q" could not make the name pass.
            EXPECT_EQ(word.find(stem), std::string_view::npos) << word << " contains " << stem;
        }
    }
}

TEST(NameFilterTables, LookalikesAreDistinctNonLettersReadAsLetters) {
    std::set<char> seen;
    for (const NameFilter::Lookalike& lookalike : NameFilter::LOOKALIKES) {
        const char from = lookalike.from;
        EXPECT_FALSE((from >= 'a' && from <= 'z') || (from >= 'A' && from <= 'Z')) << from;
        // The letter must be lower case because lookalikes_of compares it with letters of
        // lower-case entries; an upper-case one would never match, and its lookalike would
        // silently go untested.
        EXPECT_TRUE(lookalike.letter >= 'a' && lookalike.letter <= 'z') << from;
        EXPECT_TRUE(seen.insert(from).second) << "listed twice: " << from;
    }
    // The word tests use "9" and "26" as separators. If one of these digits were read as a letter,
    // it would become part of the word beside it and those cases would no longer hold.
    for (char digit : {'2', '6', '9'}) {
        EXPECT_EQ(seen.count(digit), 0u) << digit << " looks like no letter";
    }
}

// ---- Stems refused anywhere -----------------------------------------------------------

TEST(NameFilterAnywhere, EveryStemIsRefusedInEveryDisguise) {
    // Blanks, punctuation, digits without a lookalike and accented letters are all dropped
    // before the stems are searched for.
    const std::vector<std::string> separators = {" ", ".", "-", "_", " . ", "*", "'", "9",
                                                 "\xE2\x80\xA2", "\xC3\xA9"};
    for (std::string_view stem : NameFilter::BLOCKED_ANYWHERE) {
        const std::string s(stem);
        // A gap that would split a whole word must not hide a stem: "Mr fu cker" reads as
        // "mrfucker" once the blanks are dropped, and the stem is found inside.
        const std::string halves = s.substr(0, 2) + " " + s.substr(2);
        std::vector<std::string> variants = {
            s,
            upper_case(s),
            alternating_case(s),
            all_lookalikes(s),
            "Big" + s + "Guy",
            "xX" + upper_case(s) + "Xx",
            s + "_2000",
            halves,
            "Mr " + halves + "er",
        };
        for (const std::string& separator : separators) {
            variants.push_back(spelled_out(s, separator));
        }
        for (const std::string& variant : variants) {
            EXPECT_FALSE(NameFilter::is_clean(variant)) << stem << " as \"" << variant << '"';
        }
    }
}

// ---- Whole words ----------------------------------------------------------------------

TEST(NameFilterWords, EveryWordIsRefusedStandingAlone) {
    for (std::string_view word : NameFilter::BLOCKED_WORDS) {
        const std::string w(word);
        // Each variant leaves the word as a piece of its own. In "x_ass_x" the lone x on either
        // side does not attach to it, because only single letters next to each other are joined.
        const std::vector<std::string> variants = {
            w,
            upper_case(w),
            alternating_case(w),
            "(" + w + ")",
            "**" + w + "**",
            "[" + upper_case(w) + "]!",
            "Big " + w,
            w + " Guy",
            "x_" + w + "_x",
            // Digits with no lookalike separate words rather than joining them.
            w + "9",
            "9" + w + "9",
            w + "26",
        };
        for (const std::string& variant : variants) {
            EXPECT_FALSE(NameFilter::is_clean(variant)) << word << " as \"" << variant << '"';
        }
    }
}

TEST(NameFilterWords, LookalikeCharactersAreReadAsTheirLetters) {
    for (std::string_view word : NameFilter::BLOCKED_WORDS) {
        // Variants with a single replacement show which lookalike is not being read when one
        // fails; the fully replaced form added below covers combinations.
        std::vector<std::string> variants = single_lookalike_variants(word);
        variants.push_back(all_lookalikes(word));
        for (const std::string& variant : variants) {
            EXPECT_FALSE(NameFilter::is_clean(variant)) << word << " as \"" << variant << '"';
        }
    }
}

TEST(NameFilterWords, SpelledOutLettersAreJoinedBackIntoTheWord) {
    // None of these may be read as a letter, since it would then join the run of single letters
    // and change the word. They include a two-byte letter and a byte that is not valid UTF-8.
    const std::vector<std::string> separators = {".", " ", "-", "_", ". ", "*", "/", " | ",
                                                 "9", "\xC3\xA9", "\xFF"};
    for (std::string_view word : NameFilter::BLOCKED_WORDS) {
        for (const std::string& separator : separators) {
            const std::string spelled = spelled_out(word, separator);
            // Case and lookalikes are applied before spelling out, because upper_case would shift
            // the separators too. "Hi" and "rocks" are longer than one letter, so they stay out of
            // the run; a single-letter prefix would join it, turning "x a s s" into "xass".
            const std::vector<std::string> variants = {
                spelled,
                spelled_out(upper_case(word), separator),
                spelled_out(all_lookalikes(word), separator),
                "Hi " + spelled,
                spelled + " rocks",
            };
            for (const std::string& variant : variants) {
                EXPECT_FALSE(NameFilter::is_clean(variant))
                    << word << " as \"" << variant << '"';
            }
        }
    }
}

TEST(NameFilterWords, WordInsideALongerWordPasses) {
    struct Case {
        std::string_view word;
        std::string_view name;
    };
    const std::vector<Case> real_words = {
        {"ass", "Cassandra"},  {"arse", "SparseMatrix"}, {"cum", "Cucumber"},
        {"cock", "Hancock"},   {"tits", "LesPetitsPois"}, {"porn", "Pornchai"},
        {"anal", "Analia"},    {"fag", "Fagan"},          {"dyke", "Dykeman"},
        {"coon", "Raccoon"},   {"spic", "SpiceGirl"},     {"shit", "Yoshito"},
        {"twat", "MattWatson"}, {"wank", "Swanky"},       {"nazi", "Nazia"},
    };
    for (const Case& c : real_words) {
        // Guards the case itself: a name that did not contain the word would pass and prove
        // nothing. "MattWatson" holds "twat" across the capital, from its second t. A failure here
        // ends the whole test, including the loop over the entries below.
        ASSERT_NE(ascii_lower_case(c.name).find(c.word), std::string::npos)
            << c.name << " should contain " << c.word;
        EXPECT_TRUE(NameFilter::is_clean(c.name)) << c.name;
    }
    // Every entry, including the initials, passes once it is glued to other letters.
    for (std::string_view word : NameFilter::BLOCKED_WORDS) {
        const std::string w(word);
        // The last form shows that a lookalike counts as a letter of the longer word and does not
        // split it off from the "q".
        for (const std::string& name : {"q" + w, w + "q", "Q" + w + "q", "q" + all_lookalikes(w)}) {
            EXPECT_TRUE(NameFilter::is_clean(name)) << name;
        }
    }
}

// ---- Edge cases -----------------------------------------------------------------------

TEST(NameFilterEdges, EmptyNameIsClean) {
    // Without letters there is nothing to compare, whether the name is empty or consists of
    // separators only.
    EXPECT_TRUE(NameFilter::is_clean(""));
    EXPECT_TRUE(NameFilter::is_clean(" . - _ "));
}

// A run of single letters joins into one word, but only with the single letters next to
// it: after a longer piece it starts a word of its own ("ab c d" -> "ab", "cd").
TEST(NameFilterEdges, SingleLettersAfterALongerPieceStartANewWord) {
    struct Case {
        std::string_view name;
        bool clean;
    };
    // In "sh i t" the piece "sh" is closed, and the single letters after it form "it". In "s.h.it"
    // the run gives "sh" and the longer "it" stays separate. "xy a s s" gives "xy" and "ass", so
    // it is refused.
    const std::vector<Case> cases = {
        {"s h i t", false}, {"sh i t", true},  {"s.h.it", true},   {"Dr s.h.i.t", false},
        {"a s s", false},   {"as s", true},    {"a ss", true},     {"xy a s s", false},
        {"n a z i", false}, {"na z i", true},  {"n a zi", true},   {"kk k", true},
        {"k k k", false},   {"k kk", true},    {"t w a t 9", false}, {"tw a t", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFilter::is_clean(c.name), c.clean) << '"' << c.name << '"';
    }
    // The same shape built from every entry: the first two letters as one piece, the rest
    // spelled out, gives two harmless words; a longer piece in front of the full spelling
    // does not protect it.
    for (std::string_view word : NameFilter::BLOCKED_WORDS) {
        // For "cock" this gives "co c k", read as "co" and "ck". A three-letter word leaves just
        // one letter after the blank, as in "as s".
        const std::string split = std::string(word.substr(0, 2)) + " " +
                                  spelled_out(word.substr(2), " ");
        EXPECT_TRUE(NameFilter::is_clean(split)) << '"' << split << '"';
        const std::string joined = "ab " + spelled_out(word, " ");
        EXPECT_FALSE(NameFilter::is_clean(joined)) << '"' << joined << '"';
    }
}

// Accented letters are dropped, never read as their plain letter, so a blocked entry with
// an accent in place of one of its letters no longer matches.
TEST(NameFilterEdges, AccentedLetterIsNotReadAsItsPlainLetter) {
    for (std::string_view entry : all_entries()) {
        const std::string accented = with_accented_vowel(entry);
        // An empty string would pass is_clean without testing anything.
        if (accented.empty()) {
            continue;  // initials such as "kkk" have no vowel to accent
        }
        // For a whole word the accent leaves a gap: "ass" is reduced to "ss". For a stem the gap
        // closes one letter short: "fuck" becomes "fck".
        EXPECT_TRUE(NameFilter::is_clean(accented)) << accented;
    }
    // Letters of other scripts that look Latin are dropped as well (Cyrillic "а" here).
    EXPECT_TRUE(NameFilter::is_clean("\xD0\xB0ss"));
}

TEST(NameFilterEdges, AccentedLetterSeparatesWords) {
    for (std::string_view word : NameFilter::BLOCKED_WORDS) {
        const std::string w(word);
        // With a plain e the name is one long piece and the entry is inside it. With the accented
        // letter it falls into "Ren" and the entry, which then stands alone.
        EXPECT_TRUE(NameFilter::is_clean("Rene" + w)) << "Rene" << w;
        EXPECT_FALSE(NameFilter::is_clean("Ren\xC3\xA9" + w)) << "René" << w;
        EXPECT_FALSE(NameFilter::is_clean(w + "\xC3\xB1" "or")) << w << "ñor";
    }
}

// ---- Hostile input --------------------------------------------------------------------

TEST(NameFilterInput, VeryLongNamesAreHandled) {
    struct Case {
        const char* what;
        std::string name;
        bool clean;
    };
    // Becomes 10,000 bytes whose single letters all join into one word of 5,000 letters, the
    // longest run of joining in these tests.
    std::string letter_pairs;
    for (int i = 0; i < 5000; ++i) {
        letter_pairs += "a ";
    }
    // Every name here is 10,000 bytes long, for example 9,996 + 4 or 3 + 9,997. The blocked text
    // sits at the far ends, so a filter that looked at only part of the name would miss one of
    // them.
    const std::vector<Case> cases = {
        {"one long word", std::string(10000, 'a'), true},
        {"only punctuation", std::string(10000, '.'), true},
        {"only high bytes", std::string(10000, '\xC3'), true},
        {"5000 spelled-out letters", letter_pairs, true},
        {"stem at the very end", std::string(9996, 'x') + "fuck", false},
        {"whole word at the very end", std::string(9996, 'x') + " cum", false},
        {"whole word at the very start", "cum " + std::string(9996, 'x'), false},
        {"blocked word glued to a long word", "ass" + std::string(9997, 'y'), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFilter::is_clean(c.name), c.clean) << c.what;
    }
}

TEST(NameFilterInput, InvalidUtf8IsHandled) {
    struct Case {
        const char* what;
        std::string_view name;
        bool clean;
    };
    // Bytes are judged one by one. "\xC3" announces a two-byte sequence, but the 'a' after it must
    // not be swallowed, or "ass" would shrink to "ss" and pass. Some literals are split because a
    // hex escape takes in every hex digit that follows: without the break, the c of "ck" would
    // belong to "\x80".
    const std::vector<Case> cases = {
        {"bytes never used in UTF-8", "\xFF\xFE", true},
        {"lone continuation bytes", "\x80\x80\x80", true},
        {"truncated sequence", "Bob\xC3", true},
        {"overlong slash", "\xC0\xAF", true},
        {"encoded surrogate", "\xED\xA0\x80", true},
        {"beyond the last code point", "\xF4\x90\x80\x80", true},
        {"invalid bytes spelling out a word", "a\xFFs\xFFs", false},
        {"invalid byte inside a stem", "fu\x80" "ck", false},
        {"truncated sequence before a word", "\xC3" "ass", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFilter::is_clean(c.name), c.clean) << c.what;
    }
}

// A NUL is just another separator; the name is not cut short at it.
TEST(NameFilterInput, NulBytesAreSeparators) {
    struct Case {
        std::string_view name;
        bool clean;
    };
    // The sv suffix keeps the full length of the literal. A view built from a plain char pointer
    // stops at the first NUL, so "Bob\0cum" would be tested as just "Bob".
    const std::vector<Case> cases = {
        {"\0\0\0"sv, true},     {"Anna\0"sv, true},  {"Bob\0cum"sv, false},
        {"fu\0ck"sv, false},    {"a\0s\0s"sv, false}, {"Cass\0andra"sv, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NameFilter::is_clean(c.name), c.clean) << std::string(c.name);
    }
    EXPECT_TRUE(NameFilter::is_clean(std::string(10000, '\0')));
}

TEST(NameFilterInput, EverySingleByteIsClean) {
    for (int byte = 0; byte < 256; ++byte) {
        // Values from 128 up may become negative where char is signed, but each of the 256 bit
        // patterns is still tried once. The view has an explicit length of 1, so the NUL byte is
        // passed as a character and not as an empty name.
        const char c = static_cast<char>(byte);
        EXPECT_TRUE(NameFilter::is_clean(std::string_view(&c, 1))) << byte;
    }
}

// ---- Ordinary names -------------------------------------------------------------------

TEST(NameFilterNames, OrdinaryNamesAndTagsAreClean) {
    // Several names hold a blocked word inside a longer one, such as "Cassandra" and "Cumhur", and
    // others, such as "Dick" and "Kike", are short names that must stay out of the tables. A new
    // entry or lookalike that catches one of these names fails here. Accented names are split at
    // the accent, so the pieces left over must be harmless too: "Concepción" leaves "Concepci" and
    // "n".
    const std::vector<std::string_view> names = {
        // English
        "Oliver", "Emily", "Charlotte", "Dick", "Cassandra", "Matt Watson", "Scott Hancock",
        "Penelope", "Vanessa", "Sebastian",
        // Spanish
        "Pedro", "Kike", "José Luis", "María", "Concepción", "Ximena", "Analia",
        // French
        "Amélie", "François", "Benoît", "Chloé", "Hélène",
        // German
        "Jürgen", "Günther", "Maximilian", "Dietrich",
        // Italian
        "Giuseppe", "Francesca", "Alessandro", "Massimo",
        // Polish
        "Łukasz", "Wojciech", "Małgorzata", "Krzysztof", "Agnieszka",
        // Russian, transliterated
        "Dmitri", "Svetlana", "Vladislav", "Natasha", "Anastasia", "Yevgeny",
        // Japanese
        "Yoshito", "Ashitaka", "Toshitaka", "Haruto", "Sakura", "Hiroshi",
        // Chinese pinyin
        "Zhang Wei", "Li Na", "Xiaoming", "Wang Fang", "Liu Yang",
        // Korean
        "Min-jun", "Seo-yeon", "Ji-woo", "Park Ji-sung",
        // Hindi
        "Aarav", "Priya", "Ananya", "Vikram", "Lakshmi",
        // Arabic
        "Muhammad", "Fatima", "Youssef", "Nazia", "Hassan", "Aisha",
        // Turkish
        "Gökhan", "Ayşe", "Çağrı", "Cumhur", "Mustafa",
        // Swahili
        "Amani", "Baraka", "Wanjiru", "Zawadi", "Juma",
        // Scandinavian
        "Åsa", "Bjørn", "Søren", "Ingrid", "Sigrid",
        // Thai, Vietnamese
        "Pornchai", "Tran Nguyen",
        // Gamer tags
        "xXSniperXx", "Player_1", "NoobMaster69", "Bubble_Queen", "l33t_h4x0r", "Pr0_Gamer",
        "MrBubbles", "PopStar2000", "GG_EZ", "Shadow_Ninja", "B4ll3rina", "Agent 007",
    };
    for (std::string_view name : names) {
        EXPECT_TRUE(NameFilter::is_clean(name)) << name;
    }
}
