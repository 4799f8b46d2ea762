// Typing on an emulated phone: a tap on the lobby's name field focuses the page's text area
// inside the tap's own touch event (a phone opens its keyboard only then), a second tap after
// the keyboard was put away focuses it again, and the keyboard's Go key submits. Served by a
// real race_server.
//   node --test tests/web/text_entry_web_test.mjs   (after the release and web presets are built)
import { test } from "node:test";
import assert from "node:assert/strict";
import { newContext, openGamePage, siteFixture, tap, waitFor } from "./game_site.mjs";

const fixture = siteFixture([]);

// What had the focus at the end of each touchend on the canvas, in that event's own task (this
// listener runs after the game's, which was added first).
const watchTouchEnds = (page) => page.evaluate(() => {
    window.vantu_focus_in_tap = [];
    document.getElementById("canvas").addEventListener("touchend", () => {
        window.vantu_focus_in_tap.push(document.activeElement === window.vantu_text_area);
    });
});
const focusInTaps = (page) => page.evaluate(() => window.vantu_focus_in_tap.splice(0));

test("a tap on a text field focuses it within the tap, again after the keyboard went away, and Go submits", { timeout: 240000 }, async () => {
    const context = await newContext(fixture.browser);
    const page = await openGamePage(context, `${fixture.server.url}/`);
    await tap(page, "home:race");
    await waitFor(page, "the lobby", (s) => s.lobby.visible && s.lobby.view === "menu");
    await watchTouchEnds(page);

    await tap(page, "lobby:name");
    assert.deepEqual(await focusInTaps(page), [true], "focused inside the first tap");
    await page.keyboard.type("Zoe");
    await waitFor(page, "the name typed", (s) => s.lobby.name === "Zoe");

    // The player puts the keyboard away (the text area loses the focus) and taps the field again.
    await page.evaluate(() => document.activeElement?.blur());
    await tap(page, "lobby:name");
    assert.deepEqual(await focusInTaps(page), [true], "focused inside the second tap");
    await page.keyboard.type("e");
    await waitFor(page, "more typed", (s) => s.lobby.name === "Zoee");

    // A code typed in the join view, then the phone keyboard's Go key, which arrives as a line
    // break in the text area: the game tries to join (no such room here, so it says so).
    await tap(page, "lobby:friend");
    await tap(page, "lobby:join_room");
    await waitFor(page, "the join view", (s) => s.lobby.view === "join");
    await tap(page, "lobby:code");
    assert.deepEqual((await focusInTaps(page)).slice(-1), [true], "the code field focused inside its tap");
    await page.keyboard.type("ZZZZZZ");
    await waitFor(page, "the code typed", (s) => s.lobby.code === "ZZZZZZ");
    await page.evaluate(() => window.vantu_text_area.dispatchEvent(new InputEvent("input", { inputType: "insertLineBreak" })));
    const tried = await waitFor(page, "the join tried", (s) => s.lobby.error !== "", 60000);
    assert.match(tried.lobby.error, /room/i);
    assert.deepEqual(page.problems, []);
    await context.close();
});
