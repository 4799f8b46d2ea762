// The game's page from a LAN address over plain http, as the README's http://HOST:4173 gives it
// to a phone: not a secure context, so no clipboard API and no cross-origin isolation. The page
// loads without a console error (the server leaves out the isolation headers there), "Copied!"
// is never claimed when nothing took the text, which is then shown to be copied by hand, and
// "Share invite" opens the share sheet where the browser has one. The name lan.test is mapped
// to the loopback race_server.
//   node --test tests/web/lan_web_test.mjs   (after the release and web presets are built)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { launchChromium } from "./browser.mjs";
import { askForRoom, newContext, openGamePage, serverBin, site, startRaceServer, tap, typeName, waitFor } from "./game_site.mjs";

let server, browser, lan;

before(async () => {
    assert.ok(existsSync(path.join(site, "index.html")), "build the web preset first");
    assert.ok(existsSync(serverBin), "build the release preset first");
    server = await startRaceServer();
    lan = server.url.replace("127.0.0.1", "lan.test");
    browser = await launchChromium({ hostRules: "MAP lan.test 127.0.0.1" });
});

after(async () => {
    await browser?.close();
    await server?.stop();
});

// A page with a private room made, as a host sees it before copying the invite. `setup` runs in
// the page before the game starts (a browser's abilities taken away or stubbed).
async function roomPage(setup) {
    const context = await newContext(browser);
    await context.addInitScript(setup);
    const page = await openGamePage(context, `${lan}/`);
    await tap(page, "home:race");
    await waitFor(page, "the lobby", (s) => s.lobby.visible && s.lobby.view === "menu");
    await typeName(page, "Lea");
    await tap(page, "lobby:friend");
    const made = await askForRoom(page, "lobby:create", "a room", (s) => s.lobby.view === "create" && /^[A-Z0-9]{6}$/.test(s.lobby.room));
    return { context, page, invite: made.lobby.invite };
}

test("on plain http the page loads cleanly, and a copy nothing took is shown to be copied by hand", { timeout: 240000 }, async () => {
    // No share sheet, and a copy command that fails, as on a browser that refuses it.
    const { context, page, invite } = await roomPage(() => {
        delete Navigator.prototype.share;
        document.execCommand = () => false;
    });
    assert.equal(await page.evaluate(() => window.isSecureContext), false);
    const coop = await page.evaluate(() => fetch("/").then((r) => r.headers.get("cross-origin-opener-policy")));
    assert.equal(coop, null, "no isolation header where it cannot work");

    await tap(page, "lobby:share");
    const told = await waitFor(page, "the link shown", (s) => s.lobby.error !== "");
    assert.equal(told.lobby.error, `Copy this link: ${invite}`);
    assert.equal(told.lobby.copied, "", "no \"Copied!\" when nothing was copied");
    const field = await page.evaluate(() => {
        const f = document.getElementById("vantu-copy");
        return f && { value: f.value, shown: getComputedStyle(f).display !== "none",
                      selected: f.selectionStart === 0 && f.selectionEnd === f.value.length };
    });
    assert.deepEqual(field, { value: invite, shown: true, selected: true });
    assert.deepEqual(page.problems, []);
    await context.close();
});

test("Share invite opens the browser's share sheet with the link", { timeout: 240000 }, async () => {
    const { context, page, invite } = await roomPage(() => {
        navigator.share = (data) => {
            window.vantu_shared = data;
            return Promise.resolve();
        };
    });
    await tap(page, "lobby:share");
    await page.waitForFunction(() => window.vantu_shared, null, { timeout: 30000 });
    assert.deepEqual(await page.evaluate(() => window.vantu_shared), { url: invite });
    const s = await waitFor(page, "a frame after", (st) => st.lobby.view === "create");
    assert.equal(s.lobby.copied, "");
    assert.equal(s.lobby.error, "");
    assert.deepEqual(page.problems, []);
    await context.close();
});
