// The race lobby: its views, the name and code checks with their texts, the copy buttons, the
// busy state, the bouncing dots, the panel's placement and presses through the pointer path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/lobby_view.h"

using namespace engine;

namespace {

// A lobby with every request recorded.
struct Lobby {
    // The handlers set in the constructor capture this object's address, so a Lobby is built in
    // place and not moved.
    LobbyView view;
    std::vector<std::string> sent;  // "create:NAME:bot", "quick:NAME", "join:NAME:CODE", "close"
    std::string clipboard;

    Lobby() {
        view.create_requested = [this](const std::string& n, bool bot) {
            sent.push_back("create:" + n + (bot ? ":bot" : ":friend"));
        };
        view.quick_requested = [this](const std::string& n) { sent.push_back("quick:" + n); };
        view.join_requested = [this](const std::string& n, const std::string& c) { sent.push_back("join:" + n + ":" + c); };
        view.close_requested = [this] { sent.push_back("close"); };
        // The reader comes first and the writer second; both work on the string above, so the
        // system's clipboard is left alone.
        view.clipboard = {[this] { return clipboard; }, [this](const std::string& s) { clipboard = s; }};
        // Items get their rectangles from the window size, so a layout is needed before
        // centre_of() means anything.
        view.layout({400, 711});
        view.open_menu();
    }
    // Sets the field whatever has the focus, and without the effects of typing. type() below goes
    // to the focused field the way a keyboard would, which is what clears errors and upper-cases
    // codes.
    void name(const std::string& n) { entry_set_text(view.name_input, n); }
    void type(const std::string& s) { view.text(TextEvent{s}); }
    // Press and release at one point: the view acts on the release, so both halves are needed.
    void tap(Vec2 at) {
        PointerEvent e;
        e.x = at.x, e.y = at.y, e.button = 1;
        e.action = PointerAction::PRESS;
        view.pointer(e);
        e.action = PointerAction::RELEASE;
        view.pointer(e);
    }
};

}  // namespace

TEST(LobbyView, NameChecksGuardEveryRequest) {
    struct Case {
        std::string name;
        std::string error;  // "" when the request goes out
    };
    const std::string missing(LobbyView::NAME_MISSING), refused(LobbyView::NAME_REFUSED);
    // Spaces at the ends are cut before the length is checked, so "  B  " counts as one character
    // and is too short. The word "player" in any letter case is treated as no name at all, while a
    // name that breaks the content rules gets the other text.
    const std::vector<Case> cases = {
        {"", missing},          {"A", missing},         {"  B  ", missing},        {"Player", missing},
        {"pLaYeR", missing},    {" player ", missing},  {"n a z i", refused},      {"Ana", ""},
        {"  Ana Lee ", ""},     {"Jo", ""},
        // The server's own name rules: styled letters read as what they show, invisible ones refused.
        {"ｆｕｃｋ", refused},     {"Al\u200Bice", refused}, {"ＰＬＡＹＥＲ", missing}, {"Ｓａｍ", ""},
    };
    // Each button with the start of the request it sends. "friend" has none: it runs the same name
    // check but only changes the view.
    const std::vector<std::pair<std::string, std::string>> buttons = {
        {"quick", "quick:"}, {"bot", "create:"}, {"friend", ""}, {"create", "create:"}};
    for (const auto& [button, prefix] : buttons) {
        for (const Case& c : cases) {
            Lobby l;
            // The create button lives in the friend view, so that view is opened first.
            if (button == "create") l.view.show_view("friend");
            l.name(c.name);
            l.view.activate(button);
            EXPECT_EQ(l.view.error(), c.error) << button << " with \"" << c.name << '"';
            if (!c.error.empty()) {
                EXPECT_TRUE(l.sent.empty()) << button << " with \"" << c.name << '"';
                // After a refusal the cursor is already in the name field, ready for a correction.
                EXPECT_EQ(l.view.focus(), "name");
                EXPECT_EQ(l.view.view_name(), c.error == missing ? "menu" : l.view.view_name());
            } else if (prefix.empty()) {
                EXPECT_EQ(l.view.view_name(), "friend");
            } else {
                ASSERT_EQ(l.sent.size(), 1u) << button;
                // The request carries the trimmed name. Only the start is compared because create
                // adds ":bot" or ":friend" after it.
                EXPECT_TRUE(l.sent[0].starts_with(prefix + l.view.player_name())) << l.sent[0];
            }
        }
    }
}

TEST(LobbyView, PracticeAndCreateDifferInTheBotFlag) {
    // Both buttons end in the same create request. Only the flag tells a practice game from a room
    // for a friend, and the view on screen does not affect it.
    Lobby l;
    l.name(" Ana ");
    l.view.activate("bot");
    l.view.show_view("friend");
    l.view.activate("create");
    EXPECT_EQ(l.sent, (std::vector<std::string>{"create:Ana:bot", "create:Ana:friend"}));
}

TEST(LobbyView, JoinChecksTheCodeThenTheName) {
    struct Case {
        std::string typed;
        std::string name;
        std::string error;
        std::string view;  // the view afterwards
        std::string sent;
    };
    const std::string code_err(LobbyView::BAD_CODE), missing(LobbyView::NAME_MISSING);
    // A code is six hexadecimal digits in either case, sent in capitals. "ABG123" fails on the G,
    // "ABC12" is one short, and "ab c12" has six characters but one is a space. The last two cases
    // have a good code, so it is the name check that stops them.
    const std::vector<Case> cases = {
        {"abc123", "Ana", "", "join", "join:Ana:ABC123"},
        {"FFFF00", "Ana", "", "join", "join:Ana:FFFF00"},
        {"ABG123", "Ana", code_err, "join", ""},
        {"ABC12", "Ana", code_err, "join", ""},
        {"", "Ana", code_err, "join", ""},
        {"ab c12", "Ana", code_err, "join", ""},
        {"abc123", "Player", missing, "menu", ""},  // the name check takes the player to the menu
        {"abc123", "", missing, "menu", ""},
    };
    for (const Case& c : cases) {
        Lobby l;
        l.name(c.name);
        l.view.show_view("join");
        EXPECT_EQ(l.view.focus(), "code");
        // Opening the join view puts the focus on the code field, so the typed text lands there
        // and not in the name.
        l.type(c.typed);
        l.view.activate("join");
        EXPECT_EQ(l.view.error(), c.error) << c.typed;
        EXPECT_EQ(l.view.view_name(), c.view) << c.typed;
        // An empty string stands for no request, so a refused case also proves that nothing went
        // out.
        EXPECT_EQ(l.sent.empty() ? "" : l.sent[0], c.sent) << c.typed;
    }
}

TEST(LobbyView, CodeIsUpperCasedAsTypedWithTheCaretInPlace) {
    Lobby l;
    l.view.show_view("join");
    l.type("ab");
    EXPECT_EQ(l.view.code_input.text, "AB");
    // The caret now stands between A and B, so the next letter goes in the middle. Changing the
    // case must not throw it to the end: "ACB" with the caret after two characters.
    l.view.key(KeyEvent{Key::LEFT});
    l.type("c");
    EXPECT_EQ(l.view.code_input.text, "ACB");
    EXPECT_EQ(entry_caret_chars(l.view.code_input), 2u);
    // Three of the six places are taken, so only three of these seven digits fit and the rest are
    // dropped.
    l.type("1234567");  // at most six characters
    EXPECT_EQ(l.view.code_input.text.size(), 6u);
}

TEST(LobbyView, TypingClearsTheErrorAndBothWaysBackClearIt) {
    Lobby l;
    // The refused press also puts the focus on the name field, so the letter typed below goes
    // there.
    l.view.activate("quick");  // no name
    ASSERT_FALSE(l.view.error().empty());
    l.type("A");
    EXPECT_EQ(l.view.name_input.text, "A");
    EXPECT_TRUE(l.view.error().empty());

    l.view.show_error("Room is full.");
    // Changing the view from code keeps the error, so a message about a room can follow the player
    // to another view. Pressing a button that leads on or back clears it.
    l.view.show_view("friend");
    EXPECT_EQ(l.view.error(), "Room is full.");
    l.view.activate("join_room");
    EXPECT_TRUE(l.view.error().empty());
    EXPECT_EQ(l.view.view_name(), "join");

    l.view.show_error("Room not found.");
    l.view.activate("back");
    EXPECT_EQ(l.view.view_name(), "friend");
    l.view.activate("back");
    EXPECT_EQ(l.view.view_name(), "menu");
    EXPECT_TRUE(l.view.error().empty());
    // There is nothing behind the menu, so back asks to close the lobby.
    l.view.activate("back");
    EXPECT_EQ(l.sent, (std::vector<std::string>{"close"}));
}

TEST(LobbyView, CopyButtonsCopyAndSayCopiedForAWhile) {
    struct Case {
        std::string base;
        std::string button;
        std::string copied;
    };
    // Copy gives the bare code in every case. Share gives a link when a base address is set, by
    // adding "/?room=" and the code, and falls back to the bare code when there is none.
    const std::vector<Case> cases = {
        {"", "copy", "C0FFEE"},
        {"", "share", "C0FFEE"},
        {"https://race.example", "share", "https://race.example/?room=C0FFEE"},
        {"https://race.example", "copy", "C0FFEE"},
    };
    for (const Case& c : cases) {
        Lobby l;
        l.view.invite_base = c.base;
        l.view.present("waiting", false, "C0FFEE", "Ana", "Rival");
        EXPECT_EQ(l.view.view_name(), "create");
        // Read before the press, since the press replaces it for a while.
        const std::string own = l.view.label_of(c.button);
        l.view.activate(c.button);
        EXPECT_EQ(l.clipboard, c.copied);
        EXPECT_EQ(l.view.label_of(c.button), "Copied!");
        // frame() takes the seconds that have passed. The label still says "Copied!" after 1.5 and
        // is back after 1.5 + 0.2 = 1.7, so the time it lasts lies between the two.
        l.view.frame(1.5);
        EXPECT_EQ(l.view.label_of(c.button), "Copied!");
        l.view.frame(0.2);
        EXPECT_EQ(l.view.label_of(c.button), own);
    }
}

TEST(LobbyView, BusyDisablesRequestButtonsButNotTheLinks) {
    Lobby l;
    l.name("Ana");
    l.view.set_busy(true);
    // While busy these presses are dropped without a request, although the name is good.
    for (const char* id : {"quick", "bot"}) l.view.activate(id);
    l.view.show_view("friend");
    l.view.activate("create");
    l.view.show_view("join");
    // Typing still works while busy, so the code is complete and only the busy state can be what
    // stops the join.
    l.type("ABC123");
    l.view.activate("join");
    EXPECT_TRUE(l.sent.empty());
    l.view.activate("back");
    EXPECT_EQ(l.view.view_name(), "friend");
    l.view.set_busy(false);
    // The same press that did nothing before now sends its request, and it is the only one on
    // record: presses made while busy are not kept for later.
    l.view.activate("create");
    EXPECT_EQ(l.sent, (std::vector<std::string>{"create:Ana:friend"}));
}

TEST(LobbyView, PresentPicksTheRoomView) {
    struct Case {
        std::string status;
        bool quick;
        std::string view;
    };
    // The quick flag matters only while waiting: it picks the search view over the one with the
    // room code. Once the countdown runs, both kinds of room show the found view.
    const std::vector<Case> cases = {
        {"waiting", false, "create"}, {"waiting", true, "search"}, {"countdown", false, "found"}, {"countdown", true, "found"}};
    for (const Case& c : cases) {
        Lobby l;
        // Hidden first, to show that present() brings the lobby up by itself.
        l.view.hide();
        l.view.present(c.status, c.quick, "ABC123", "Ana", "Bolt (bot)");
        EXPECT_TRUE(l.view.visible());
        EXPECT_EQ(l.view.view_name(), c.view);
        EXPECT_EQ(l.view.code_label, "ABC123");
        if (c.view == "found") {
            EXPECT_EQ(l.view.you_label(), "Ana");
            EXPECT_EQ(l.view.rival_label(), "Bolt (bot)");
        }
    }
}

TEST(LobbyView, LeaveAndCancelCloseTheRoomViews) {
    for (const auto& [status, quick, id] : std::vector<std::tuple<std::string, bool, std::string>>{
             {"waiting", false, "leave"}, {"waiting", true, "cancel"}, {"countdown", false, "leave"}}) {
        Lobby l;
        l.view.present(status, quick, "ABC123", "Ana", "Ben");
        // Asked for after present(), because the items and their places change with the view. A
        // tap, unlike activate(), also needs the button to be where it is drawn.
        l.tap(l.view.centre_of(id));
        EXPECT_EQ(l.sent, (std::vector<std::string>{"close"})) << id;
    }
}

TEST(LobbyView, PressesActOnReleaseOverTheSameButton) {
    Lobby l;
    l.name("Ana");
    const Vec2 bot = l.view.centre_of("bot"), quick = l.view.centre_of("quick");
    // Makes sure the button was laid out; otherwise both points could be empty ground and the
    // check that nothing was sent would prove nothing.
    ASSERT_GT(bot.x, 0);
    PointerEvent e;
    e.button = 1;
    e.action = PointerAction::PRESS, e.x = bot.x, e.y = bot.y;
    l.view.pointer(e);
    e.action = PointerAction::RELEASE, e.x = quick.x, e.y = quick.y;  // slid off onto another button
    l.view.pointer(e);
    EXPECT_TRUE(l.sent.empty());
    // The press that slid off must leave nothing behind: the next proper one works and sends
    // exactly one request.
    l.tap(bot);
    EXPECT_EQ(l.sent, (std::vector<std::string>{"create:Ana:bot"}));
}

TEST(LobbyView, APressOnAFieldFocusesIt) {
    Lobby l;
    // The server field is not part of the menu until it is switched on.
    l.view.set_server_visible(true);
    l.view.open_menu();
    // With no focus to begin with, only the tap can have put it on the server field.
    l.view.set_focus("");
    l.tap(l.view.centre_of("server"));
    EXPECT_EQ(l.view.focus(), "server");
    l.type(":1");
    EXPECT_EQ(l.view.server_text(), ":1");
    l.tap(l.view.centre_of("name"));
    EXPECT_EQ(l.view.focus(), "name");
    l.type("Zoe");
    EXPECT_EQ(l.view.player_name(), "Zoe");
}

TEST(LobbyView, PanelIsCentredAndKeptBelowTheTop) {
    struct Case {
        Vec2 window;
        float width;
    };
    // The widths fit 18 units free on each side up to a limit of 360: a 320 window gives 320 - 36
    // = 284, and wider ones stay at 360. The last window is too low for the panel.
    const std::vector<Case> cases = {{{400, 711}, 360}, {{320, 568}, 284}, {{1200, 900}, 360}, {{400, 200}, 360}};
    for (const Case& c : cases) {
        Lobby l;
        l.view.layout(c.window);
        const Rect p = l.view.panel();
        EXPECT_FLOAT_EQ(p.w, c.width);
        EXPECT_NEAR(p.x + p.w / 2, c.window.x / 2, 1.0f);
        // The panel sits 12 below the middle but not above 40. One 300 high in a window of 200
        // would start at -38 and is moved down to 40.
        EXPECT_FLOAT_EQ(p.y, std::max(40.0f, (c.window.y - p.h) / 2 + 12));
        for (const LobbyView::Item& it : l.view.items()) {
            EXPECT_GE(it.rect.x, p.x);
            EXPECT_LE(it.rect.right(), p.right() + 0.01f);
            EXPECT_LE(it.rect.bottom(), p.bottom());
        }
    }
}

TEST(LobbyView, ButtonsKeepApartAndTheirLabelsInside) {
    // On every frame width the private room's "Copy code" and "Share invite" stand apart, and
    // in every view each button's label fits inside it.
    for (const float width : {320.0f, 360.0f, 480.0f}) {
        for (const char* view : {"menu", "friend", "create", "join", "search", "found"}) {
            Lobby l;
            l.view.show_view(view);
            l.view.layout({width, 640});
            const std::string at = std::string(view) + " at " + std::to_string(int(width));
            // Both start empty, so a button missing from the create view is caught by the
            // assertions below.
            Rect copy, share;
            for (const LobbyView::Item& it : l.view.items()) {
                if (it.id == "copy") copy = it.rect;
                if (it.id == "share") share = it.rect;
                // Only the two kinds with a button body are measured; a link or a field has no
                // edge for its label to run into.
                if (it.kind != LobbyView::Item::MAIN && it.kind != LobbyView::Item::SECONDARY) continue;
                // At least 24 units must stay free, which is 12 on each side of a centred label.
                EXPECT_LE(UiKit::text_width(l.view.label_of(it.id), l.view.label_size(it), "lilita"), it.rect.w - 24)
                    << at << ": the label of " << it.id << " runs to its edge";
            }
            if (std::string(view) != "create") continue;
            ASSERT_FALSE(copy.empty()) << at;
            ASSERT_FALSE(share.empty()) << at;
            EXPECT_FLOAT_EQ(copy.y, share.y) << at;
            EXPECT_GE(share.x - copy.right(), 14) << at << ": the two buttons touch";
        }
    }
}

TEST(LobbyView, DotsBounceInTurn) {
    struct Case {
        double t;
        int i;
        bool large;
        float rise, alpha;
    };
    // A dot peaks 0.4 s into its turn, 7 high or 9 when large, while its alpha goes from 0.5 to 1.
    // The second dot runs 0.15 s later: it peaks at 0.55 and still rests at 0.1. At 1.4 the first
    // is at its peak again, one second on. Halfway up, at 0.2, the rise is 7 * 0.707 = 4.95, so
    // the motion is eased and not linear.
    const std::vector<Case> cases = {
        {0.0, 0, false, 0, 0.5f},  {0.4, 0, false, 7, 1},      {0.4, 0, true, 9, 1},
        {0.55, 1, true, 9, 1},     {0.9, 0, false, 0, 0.5f},   {0.2, 0, false, 4.95f, 0.854f},
        {0.1, 1, false, 0, 0.5f},  {1.4, 0, true, 9, 1},
    };
    for (const Case& c : cases) {
        const LobbyView::Dot d = LobbyView::dot(c.t, c.i, c.large);
        EXPECT_NEAR(d.rise, c.rise, 0.01f) << c.t << " " << c.i;
        EXPECT_NEAR(d.alpha, c.alpha, 0.01f) << c.t << " " << c.i;
    }
}

TEST(LobbyView, EscapeGoesBackOrLeaves) {
    Lobby l;
    l.view.show_view("join");
    l.view.key(KeyEvent{Key::ESCAPE});
    EXPECT_EQ(l.view.view_name(), "friend");
    // In a room view there is no earlier view to return to, so the same key asks to leave the
    // room.
    l.view.present("waiting", true, "ABC123", "Ana", "");
    l.view.key(KeyEvent{Key::ESCAPE});
    EXPECT_EQ(l.sent, (std::vector<std::string>{"close"}));
}
