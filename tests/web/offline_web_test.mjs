// The game as an installed phone app: Chromium finds the page installable (manifest, icons,
// service worker), and once the worker has kept the build, the game starts with the race server
// and the connection gone: a reload shows the home screen, racing and the leaderboard say they
// need a connection, and level 1 is won by the page's autoplay.
//   node --test tests/web/offline_web_test.mjs   (after the release and web presets are built)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchPersistentChromium } from "./browser.mjs";
import { PHONE, openGamePage, serverBin, shots, site, startRaceServer, tap, waitFor } from "./game_site.mjs";

let server, context, profile;

before(async () => {
    assert.ok(existsSync(path.join(site, "index.html")), "build the web preset first");
    assert.ok(existsSync(serverBin), "build the release preset first");
    mkdirSync(shots, { recursive: true });
    server = await startRaceServer();
    // A phone's screen at one device pixel per CSS pixel: the autoplay wins sooner on fewer
    // pixels, and the worker does not care.
    profile = mkdtempSync(path.join(tmpdir(), "vantu-profile-"));
    context = await launchPersistentChromium(profile, { ...PHONE, deviceScaleFactor: 1 });
    context._vantuTouch = true;
});

after(async () => {
    await context?.close();
    await server?.stop();
    if (profile) rmSync(profile, { recursive: true, force: true });
});

test("the page is installable and, its server gone, starts and wins level 1 offline", { timeout: 300000 }, async () => {
    const page = await openGamePage(context, `${server.url}/`);
    await waitFor(page, "the home screen", (s) => s.mode === "home");
    // The worker has kept the build once it is active.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    assert.deepEqual(installabilityErrors, []);
    await cdp.detach();
    const manifest = await page.evaluate(() => fetch("manifest.json").then((r) => r.json()));
    assert.equal(manifest.display, "standalone");
    assert.equal(manifest.orientation, "portrait");
    assert.deepEqual(manifest.icons.map((i) => i.sizes).sort(), ["192x192", "512x512", "512x512"]);

    // The server goes, and the phone loses its connection.
    await server.stop();
    await context.setOffline(true);
    await page.reload();
    await page.waitForFunction(() => window.vantu_frames >= 1, null, { timeout: 60000 });
    const home = await waitFor(page, "the home screen offline", (s) => s.mode === "home");
    assert.equal(home.level, 1);
    await page.screenshot({ path: path.join(shots, "phone-offline-home.png") });

    // Racing and the leaderboard say they need a connection.
    await tap(page, "home:race");
    const lobby = await waitFor(page, "the lobby", (s) => s.lobby.visible);
    assert.equal(lobby.lobby.error, "You are offline: racing needs an internet connection.");
    await tap(page, "lobby:back");
    await tap(page, "home:leaderboard");
    const board = await waitFor(page, "the leaderboard tried", (s) => s.board.visible && !s.board.loading, 60000);
    assert.match(board.board.status, /Check your connection/);
    await tap(page, "board:done");
    await waitFor(page, "home again", (s) => s.mode === "home" && !s.board.visible);

    await page.goto(`${server.url}/?autoplay=1&level=1`);
    await page.waitForFunction(() => window.vantu_frames >= 1, null, { timeout: 60000 });
    const won = await waitFor(page, "level 1 won offline", (s) => s.levels_won >= 1 && s.unlocked >= 2, 240000);
    assert.ok(won.coins > 0);
    await page.screenshot({ path: path.join(shots, "phone-offline-won.png") });
    // Nothing failed but the race server's requests and the music, which is streamed rather
    // than kept (the game plays on without it).
    const failed = page.problems.filter((p) => !/\/api\//.test(p) && !/\/data\/audio\//.test(p));
    assert.deepEqual(failed, []);
});
