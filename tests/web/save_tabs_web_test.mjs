// Two tabs of the game in one fixture.browser share one save (fixture.browser storage): a level won in one
// tab shows in the other at once, without a reload, and a setting changed in that other tab
// afterwards takes nothing of the win back. Served by a real race_server.
//   node --test tests/web/save_tabs_web_test.mjs   (after the release and web presets are built)
import { test } from "node:test";
import assert from "node:assert/strict";
import { newContext, openGamePage, siteFixture, tap, waitFor } from "./game_site.mjs";

const fixture = siteFixture([]);

// The save as the fixture.browser holds it: one key's whole-number value.
const stored = (page, key) => page.evaluate((k) => {
    const text = localStorage.getItem("vantu:/vantu/lumbrel.cfg") || "";
    const m = new RegExp(`^${k} = (\\d+)$`, "m").exec(text);
    return m ? Number(m[1]) : null;
}, key);

test("a win in one tab shows in the other at once, and a setting changed there keeps it", { timeout: 300000 }, async () => {
    // Desktop-sized pages: the autoplay wins level 1 quicker on fewer pixels.
    const context = await newContext(fixture.browser, { viewport: { width: 420, height: 780 }, deviceScaleFactor: 1 });
    const older = await openGamePage(context, `${fixture.server.url}/`);
    const before = await waitFor(older, "the home screen", (s) => s.mode === "home");
    assert.equal(before.coins, 0);

    const winner = await openGamePage(context, `${fixture.server.url}/?autoplay=1&level=1`);
    await waitFor(winner, "level 1 won", (s) => s.levels_won >= 1 && s.unlocked >= 2 && s.coins > 0, 240000);
    await winner.close();
    const coins = await stored(older, "qv-coins");
    const unlocked = await stored(older, "qv-unlocked");
    assert.ok(coins > 0 && unlocked >= 2, `saved by the winning tab: ${coins} coins, ${unlocked} levels`);

    // The older tab was told by the fixture.browser: its home screen has the new coins, unreloaded.
    const told = await waitFor(older, "the other tab's win", (s) => s.coins === coins && s.unlocked === unlocked);
    assert.equal(told.mode, "home");

    // A setting switched in the older tab keeps the win.
    await tap(older, "home:settings");
    const sound = (await waitFor(older, "the settings", (s) => s.modal === "settings")).sound;
    await tap(older, "dialog:sw:sound");
    await waitFor(older, "the sound switched", (s) => s.sound !== sound);
    assert.equal(await stored(older, "qv-coins"), coins);
    assert.equal(await stored(older, "qv-unlocked"), unlocked);

    const reloaded = await openGamePage(context, `${fixture.server.url}/`);
    const again = await waitFor(reloaded, "the home screen", (s) => s.mode === "home");
    assert.equal(again.coins, coins);
    assert.equal(again.unlocked, unlocked);
    assert.equal(again.sound, !sound);
    assert.deepEqual(older.problems, []);
    assert.deepEqual(reloaded.problems, []);
    await context.close();
});
