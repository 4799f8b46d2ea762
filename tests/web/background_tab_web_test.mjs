// A race on an emulated phone (game_site.mjs's PHONE) whose tab goes to the background: no
// animation frames, the page told it is hidden. Served by a real race_server.
//   node --test tests/web/background_tab_web_test.mjs   (after the release and web presets are built)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync } from "node:fs";
import path from "node:path";
import { launchChromium } from "./browser.mjs";
import { askForRoom, newContext, openGamePage, serverBin, shots, site, startRaceServer, tap, typeName, waitFor } from "./game_site.mjs";

let browser;

before(async () => {
    assert.ok(existsSync(path.join(site, "index.html")), "build the web preset first");
    assert.ok(existsSync(serverBin), "build the release preset first");
    mkdirSync(shots, { recursive: true });
    browser = await launchChromium();
});

after(async () => {
    await browser?.close();
});

// Holds the page's animation frames and tells it it is hidden, as a browser does for a tab in
// the background; show() gives the frames back and makes it visible again.
async function hideTab(page) {
    await page.evaluate(() => {
        const held = [];
        const real = window.requestAnimationFrame;
        window.requestAnimationFrame = (f) => { held.push(f); return held.length; };
        Object.defineProperty(document, "hidden", { configurable: true, get: () => true });
        Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
        document.dispatchEvent(new Event("visibilitychange"));
        window.vantu_show_tab = () => {
            window.requestAnimationFrame = real;
            delete document.hidden;
            delete document.visibilityState;
            document.dispatchEvent(new Event("visibilitychange"));
            for (const f of held.splice(0)) real(f);
        };
    });
    return { show: () => page.evaluate(() => window.vantu_show_tab()) };
}

// The server counts a player who sends nothing for its silence timeout as gone and gives the
// race to the rival. A player's tab in the background for longer than that (here the timeout is
// cut to 12 s and the tab hidden for 30 s, which also outlasts the 20 s race) must keep polling
// without frames, so the race is played out by the clock, and the page shows the server's result.
test("a race left in a hidden tab is played out by the server's rules and its result shown on return", { timeout: 300000 }, async () => {
    const raceServer = await startRaceServer(["--countdown", "1", "--race", "20", "--idle-timeout", "12"]);
    try {
        const context = await newContext(browser);
        const page = await openGamePage(context, `${raceServer.url}/?autoplay=1`);
        await tap(page, "home:race");
        await waitFor(page, "the lobby", (s) => s.lobby.visible && s.lobby.view === "menu");
        await typeName(page, "Ivo");
        await askForRoom(page, "lobby:bot", "the race", (s) => s.racing && !s.lobby.visible);

        // What the server says in its poll replies, the last one kept.
        let served = null, polledHidden = 0, hidden = false;
        page.on("response", async (r) => {
            if (!r.url().endsWith("/api/poll")) return;
            try {
                served = await r.json();
                if (hidden) ++polledHidden;
            } catch {}
        });
        const tab = await hideTab(page);
        hidden = true;
        const framesHidden = await page.evaluate(() => window.vantu_frames);
        await new Promise((ok) => setTimeout(ok, 30000));
        hidden = false;
        assert.ok((await page.evaluate(() => window.vantu_frames)) <= framesHidden + 1, "no frames while hidden");
        assert.ok(polledHidden >= 3, `polls answered while hidden: ${polledHidden}`);
        assert.equal(served?.status, "finished", `the race is over on the server: ${JSON.stringify(served)}`);
        assert.notEqual(served.reason, "You left the race.", "the silent tab did not lose by walking out");

        await tab.show();
        const back = await waitFor(page, "the result", (s) => s.modal === "race-result", 60000);
        assert.notEqual(back.result.eyebrow, "Race ended", `a result of the page's own: ${JSON.stringify(back.result)}`);
        assert.equal(back.result.copy, served.reason);
        assert.equal(back.result.score_you, served.you.game.score);
        assert.equal(back.result.score_rival, served.opponent.score);
        await page.screenshot({ path: path.join(shots, "phone-race-resumed.png") });
        assert.deepEqual(page.problems, []);
        await context.close();
    } finally {
        await raceServer.stop();
    }
});
