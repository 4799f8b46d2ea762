// The game's web build as a player gets it: served by a real race_server (--web-root) and run
// in headless Chromium. It starts without a console or WebGL error inside the transfer budget,
// draws a player's name in another script once the face for it has been fetched,
// wins level 1 by taps (the page's autoplay presses, drags and releases like a finger), keeps
// the save in browser storage across a reload, and two pages race each other through the
// server: one creates a private room, the other opens its invite link and joins.
//   node --test tests/web/game_web_test.mjs   (after the release and web presets are built)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { request } from "node:http";
import { cpSync, existsSync, mkdtempSync, mkdirSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launchChromium } from "./browser.mjs";
import { afterFrames, listening, serverBin, shots, site, state, tap, typeName, waitFor, watchProblems } from "./game_site.mjs";

const FIRST_FRAME_BUDGET = 4 * 1024 * 1024;  // bytes on the wire before the first frame

let server, base, browser, dataDir;

async function startServer() {
    dataDir = mkdtempSync(path.join(tmpdir(), "vantu-web-"));
    // Short races keep the test quick; the one-second countdown still has both pages wait.
    server = spawn(serverBin, ["--host", "127.0.0.1", "--port", "0", "--data", dataDir, "--web-root", site,
                               "--race", "25", "--countdown", "1", "--counted-race", "5", "--rate-limit", "0"],
                   { stdio: ["ignore", "pipe", "inherit"] });
    return listening(server);
}

before(async () => {
    assert.ok(existsSync(path.join(site, "index.html")), "build the web preset first");
    assert.ok(existsSync(serverBin), "build the release preset first");
    mkdirSync(shots, { recursive: true });
    base = await startServer();
    browser = await launchChromium();
});

after(async () => {
    await browser?.close();
    server?.kill();
    if (dataDir) rmSync(dataDir, { recursive: true, force: true });
});

// The server counts a race win only between players at different addresses. A page "on
// another machine" has its game requests carried by the test from another loopback source
// address (127.0.0.2), still to the server on 127.0.0.1.
function forwardFrom(localAddress) {
    return async (route) => {
        const r = route.request();
        const url = new URL(r.url());
        const body = r.postDataBuffer();
        const headers = { ...(await r.allHeaders()), host: url.host };
        const reply = await new Promise((ok, fail) => {
            const out = request({ host: "127.0.0.1", port: url.port, path: url.pathname + url.search, method: r.method(),
                                  headers, localAddress }, (res) => {
                const chunks = [];
                res.on("data", (c) => chunks.push(c));
                res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
            });
            out.on("error", fail);
            out.end(body ?? undefined);
        });
        await route.fulfill(reply);
    };
}

// A page in its own browser context (own storage, like a second browser), its problems listed.
async function openPage(url, { track = false, from = null } = {}) {
    const context = await browser.newContext({ viewport: { width: 420, height: 780 }, deviceScaleFactor: 1 });
    if (from) await context.route(`${base}/api/**`, forwardFrom(from));
    const page = await context.newPage();
    watchProblems(page);
    // Every file asked for, and whether the first frame was up by then.
    page.requested = [];
    page.on("request", (r) => page.requested.push({ path: new URL(r.url()).pathname, early: !page.firstFrame }));
    page.bytes = 0;
    // Music files asked for, and those asked for before the first frame was on screen.
    page.music = [];
    page.earlyMusic = [];
    page.on("request", (r) => {
        if (!/\/audio\/.*\.(ogg|mp3)$/.test(new URL(r.url()).pathname)) return;
        page.music.push(r.url());
        if (!page.firstFrame) page.earlyMusic.push(r.url());
    });
    if (track) {
        // Bytes as they travel (compressed), counted up to the first frame.
        page.on("response", async (r) => {
            const length = Number((await r.allHeaders())["content-length"] || 0);
            if (!page.firstFrame) page.bytes += length;
        });
    }
    await page.goto(url);
    await page.waitForFunction(() => window.vantu_frames >= 1, null, { timeout: 30000 });
    page.firstFrame = true;
    return page;
}

test("the page loads from the race server, wins level 1 by taps and keeps the save on reload", { timeout: 240000 }, async () => {
    const page = await openPage(`${base}/?autoplay=1&level=1`, { track: true });
    assert.ok(page.bytes > 0 && page.bytes < FIRST_FRAME_BUDGET, `first frame took ${page.bytes} bytes`);
    // The mixer plays through the AudioWorklet, fed through shared memory (the server's COOP and
    // COEP headers make the page cross-origin isolated), and the output keeps taking frames.
    await page.waitForFunction(() => window.vantu_audio_path === "worklet-shared" && window.vantu_audio.state === "running",
                               null, { timeout: 15000 });
    const played = await page.evaluate(() => window.vantu_audio_played());
    await page.waitForFunction((p) => window.vantu_audio_played() > p + 11025, played, { timeout: 15000 });
    const first = await state(page);
    assert.equal(first.mode, "play");
    assert.equal(first.lobby.server_row, false, "a web page races on its own origin: no server row");
    assert.equal(first.coins, 0);
    const won = await waitFor(page, "level 1 won", (s) => s.levels_won >= 1 && s.unlocked >= 2, 180000);
    assert.ok(won.coins > 0, `coins after a win: ${won.coins}`);
    // The music comes after the first frame, before anyone switches the sound on.
    assert.deepEqual(page.earlyMusic, [], "music fetched before the first frame");
    assert.ok(page.music.some((u) => u.endsWith("/audio/music-solo.ogg")), `music fetched: ${page.music}`);
    await page.screenshot({ path: path.join(shots, "level1-won.png") });

    await page.goto(`${base}/`);
    await page.waitForFunction(() => window.vantu_frames >= 1, null, { timeout: 30000 });
    const back = await waitFor(page, "the home screen", (s) => s.mode === "home");
    assert.equal(back.coins, won.coins, "coins survive a reload");
    assert.equal(back.unlocked, won.unlocked, "unlocked levels survive a reload");
    assert.equal(back.level, won.unlocked, "a reload resumes at the furthest level reached");
    assert.deepEqual(page.problems, []);
    await page.context().close();
});

test("a name in another script is drawn in the whole bundled face, fetched once a text needs it", { timeout: 120000 }, async () => {
    const page = await openPage(`${base}/`);
    const whole = (r) => /\/fonts\/Fallback-(Bold|Regular)\.ttf$/.test(r.path);
    assert.deepEqual(page.requested.filter((r) => whole(r) && r.early), [], "the first frame goes without the whole faces");
    await tap(page, "home:race");
    await waitFor(page, "the lobby", (s) => s.lobby.visible && s.lobby.view === "menu");
    const name = "\u0411\u043e\u0440\u0438\u0441";  // "Boris" in Cyrillic
    await typeName(page, name);
    await waitFor(page, "the name typed", (s) => s.lobby.name === name);
    // The name field met letters its face lacks: the bold face comes, and from then on the
    // name is drawn with it, no missing-glyph box on any frame.
    await page.waitForFunction(() => performance.getEntriesByType("resource").some((r) => r.name.endsWith("/fonts/Fallback-Bold.ttf")),
                               null, { timeout: 30000 });
    const attached = await afterFrames(page, 5);  // the next text to need it attaches it
    const later = await afterFrames(page, 10);
    assert.equal(later.missing_glyphs, attached.missing_glyphs, "no box drawn once the face is here");
    assert.equal(later.lobby.name, name);
    assert.equal(later.lobby.visible, true);
    assert.equal(page.requested.filter(whole).length, 1, `one whole face fetched: ${JSON.stringify(page.requested.filter(whole))}`);
    await page.screenshot({ path: path.join(shots, "lobby-cyrillic-name.png") });
    assert.deepEqual(page.problems, []);
    await page.context().close();
});

test("a page whose start-up files are gone says so instead of loading for ever", { timeout: 60000 }, async () => {
    // A copy of the site's page and start-up files, without game.data.
    const broken = mkdtempSync(path.join(tmpdir(), "vantu-site-"));
    cpSync(site, broken, { recursive: true, filter: (from) => !from.includes(`${path.sep}data`) });
    const build = readdirSync(broken).find((n) => n.startsWith("build-"));
    for (const f of ["game.data", "game.data.gz"]) rmSync(path.join(broken, build, f), { force: true });
    const other = spawn(serverBin, ["--host", "127.0.0.1", "--port", "0", "--data", path.join(broken, "server"),
                                    "--web-root", broken], { stdio: ["ignore", "pipe", "inherit"] });
    try {
        const context = await browser.newContext({ viewport: { width: 420, height: 780 } });
        const page = await context.newPage();
        await page.goto(`${await listening(other)}/`);
        await page.waitForFunction(() => window.vantu_failed, null, { timeout: 30000 });
        assert.match(await page.locator("#loading").innerText(), /could not (start|be loaded)\. Reload the page/);
        await context.close();
    } finally {
        other.kill();
        rmSync(broken, { recursive: true, force: true });
    }
});

test("two pages race each other through the server, the second joining by the invite link", { timeout: 240000 }, async () => {
    const host = await openPage(`${base}/?autoplay=1`);
    await tap(host, "home:race");
    await waitFor(host, "the lobby", (s) => s.lobby.visible && s.lobby.view === "menu");
    await typeName(host, "Ana");
    await tap(host, "lobby:friend");
    await tap(host, "lobby:create");
    const made = await waitFor(host, "a private room", (s) => s.lobby.view === "create" && /^[A-Z0-9]{6}$/.test(s.lobby.room));
    const invite = made.lobby.invite;
    assert.equal(invite, `${base}/?room=${made.lobby.room}`);

    // The friend opens the link in another browser: the join view, with the code filled in.
    const guest = await openPage(`${invite}&autoplay=1`, { from: "127.0.0.2" });
    const joining = await waitFor(guest, "the join view", (s) => s.lobby.visible && s.lobby.view === "join");
    assert.equal(joining.lobby.code, made.lobby.room);
    // Without a name the game asks for one first, then the code is still there to join with.
    await tap(guest, "lobby:join");
    await waitFor(guest, "the name prompt", (s) => s.lobby.view === "menu" && s.lobby.error !== "");
    await typeName(guest, "Bo");
    await tap(guest, "lobby:friend");
    await tap(guest, "lobby:join_room");
    await tap(guest, "lobby:join");

    // Both race (each page's autopilot plays its own board) and see shots land.
    await waitFor(host, "the race", (s) => s.racing && !s.lobby.visible, 30000);
    await waitFor(guest, "the race", (s) => s.racing && !s.lobby.visible, 30000);
    await waitFor(host, "shots in the race", (s) => s.shots_landed >= 4, 30000);
    await waitFor(guest, "shots in the race", (s) => s.shots_landed >= 4, 30000);
    await host.screenshot({ path: path.join(shots, "race-host.png") });
    await guest.screenshot({ path: path.join(shots, "race-guest.png") });

    const a = (await waitFor(host, "the result", (s) => s.modal === "race-result", 60000)).result;
    const b = (await waitFor(guest, "the result", (s) => s.modal === "race-result", 60000)).result;
    assert.equal(a.score_you, b.score_rival, "the host's score as both pages show it");
    assert.equal(a.score_rival, b.score_you, "the guest's score as both pages show it");
    assert.equal(a.rival, "Bo");
    assert.equal(b.rival, "Ana");

    // The server's leaderboard counts the win (a draw counts for no one).
    const reply = await fetch(`${base}/api/board/top`, {
        method: "POST", headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ kind: "races", name: "" }),
    }).then((r) => r.json());
    const names = (reply.entries || []).map((e) => e.name);
    const winner = a.eyebrow === "You win!" ? "Ana" : a.eyebrow === "You lose" ? "Bo" : null;
    assert.equal(b.eyebrow, { Ana: "You lose", Bo: "You win!" }[winner] ?? "Draw");
    if (winner) assert.ok(names.includes(winner), `${winner} on the board: ${JSON.stringify(reply)}`);

    // The host leaves for home and opens the leaderboard with the trophy: the race board shows
    // the winner's row (the host's own, marked, when Ana won).
    await tap(host, "result:link");
    await waitFor(host, "the home screen", (s) => s.mode === "home");
    await tap(host, "home:leaderboard");
    const shown = await waitFor(host, "the race board", (s) => s.board.visible && !s.board.loading);
    assert.equal(shown.board.kind, "races");
    if (winner) {
        const row = shown.board.rows.find((r) => r.name === winner);
        assert.ok(row, `winner's row: ${JSON.stringify(shown.board)}`);
        assert.equal(row.value, "1 win");
        assert.equal(row.own, winner === "Ana");
    }
    await host.screenshot({ path: path.join(shots, "leaderboard.png") });
    await tap(host, "board:done");
    await waitFor(host, "the board closed", (s) => !s.board.visible);
    assert.deepEqual(host.problems, []);
    assert.deepEqual(guest.problems, []);
});
