// Shared by the browser tests of the game's page: a real race_server serving the real web build,
// pages on it (desktop-sized or an emulated phone), the game's published state, and taps on
// what the game drew.
import { before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./browser.mjs";

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const site = path.join(root, "build/web/site");
export const serverBin = path.join(root, "build/release/server/race_server");
export const shots = path.join(root, "build/web/test-shots");

// A phone as Chromium emulates one: a portrait 360 x 640 screen at three device pixels per CSS
// pixel, touch input and a mobile viewport.
export const PHONE = { viewport: { width: 360, height: 640 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

// The address a started race_server says it listens on.
export function listening(process) {
    return new Promise((ok, fail) => {
        let out = "";
        process.stdout.on("data", (chunk) => {
            out += chunk;
            const m = /listening on (http:\/\/[0-9.]+:\d+)/.exec(out);
            if (m) ok(m[1]);
        });
        process.on("exit", (code) => fail(new Error(`race_server exited (${code}): ${out}`)));
    });
}

// A race_server on a free port of its own, with a data folder of its own, serving the site.
// Gives { url, process, stop() }; stop() ends it and removes the folder.
export async function startRaceServer(extra = [], { host = "127.0.0.1", webRoot = site } = {}) {
    const dataDir = mkdtempSync(path.join(tmpdir(), "vantu-web-"));
    const child = spawn(serverBin, ["--host", host, "--port", "0", "--data", dataDir, "--web-root", webRoot,
                                    "--rate-limit", "0", ...extra],
                        { stdio: ["ignore", "pipe", "inherit"] });
    const url = await listening(child);
    let stopped = false;
    return {
        url, process: child,
        async stop() {
            if (!stopped) {
                stopped = true;
                const gone = new Promise((ok) => child.once("exit", ok));
                child.kill();
                await gone;
            }
            rmSync(dataDir, { recursive: true, force: true });
        },
    };
}

// Watches a page for page errors and console errors (WebGL complaints count too). The race
// protocol answers refusals with 4xx statuses (a shot after the bell is 409), which the browser
// logs; the game shows those itself. Any other failed file counts.
export function watchProblems(page) {
    page.problems = [];
    page.on("pageerror", (e) => page.problems.push(`page error: ${e}`));
    page.on("console", (m) => {
        const t = m.text();
        const refusal = t.startsWith("Failed to load resource") && (m.location().url || "").includes("/api/");
        if ((m.type() === "error" && !refusal) || /WebGL: INVALID|GL_INVALID|CONTEXT_LOST/.test(t)) {
            page.problems.push(`${m.type()}: ${t} (${m.location().url})`);
        }
    });
}

// Opens url on a new page of context and waits for the game's first frame.
export async function openGamePage(context, url) {
    const page = await context.newPage();
    watchProblems(page);
    page.touch = Boolean(context._vantuTouch);
    await page.goto(url);
    await page.waitForFunction(() => window.vantu_frames >= 1, null, { timeout: 30000 });
    return page;
}

// A browser context emulating a phone (PHONE) or with the given options.
export async function newContext(browser, options = PHONE) {
    const context = await browser.newContext(options);
    context._vantuTouch = Boolean(options.hasTouch);
    return context;
}

export const state = (page) => page.evaluate(() => JSON.parse(UTF8ToString(Module._vantu_state())));

// Waits until check(state) holds, looking again every few frames (or every second while the page
// draws none), for at most timeout ms.
export async function waitFor(page, what, check, timeout = 30000) {
    const deadline = Date.now() + timeout;
    for (;;) {
        const s = await state(page);
        if (check(s)) return s;
        if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; state: ${JSON.stringify(s)}`);
        const seen = await page.evaluate(() => window.vantu_frames);
        await page.waitForFunction((f) => window.vantu_frames > f + 2, seen, { timeout: 1000 }).catch(() => {});
    }
}

// The game's state once n more frames have been drawn.
export async function afterFrames(page, n) {
    const seen = await page.evaluate(() => window.vantu_frames);
    await page.waitForFunction((f) => window.vantu_frames >= f, seen + n);
    return state(page);
}

// Taps what the game drew under a name ("home:race", "lobby:create"): a finger on a touch page,
// else a real mouse click.
export async function tap(page, name) {
    const s = await waitFor(page, `a button ${name}`, (st) => st.taps[name]);
    const { x, y } = s.taps[name];
    if (page.touch) await page.touchscreen.tap(x, y);
    else await page.mouse.click(x, y);
    const seen = await page.evaluate(() => window.vantu_frames);
    await page.waitForFunction((f) => window.vantu_frames > f + 1, seen);
}

export async function typeName(page, name) {
    await tap(page, "lobby:name");
    await page.keyboard.type(name);
}

// Taps a lobby button that asks the server for a room ("lobby:create", "lobby:bot") until
// done(state) holds. A busy machine may draw a phone's frames so slowly that the game gives up on
// the reply first ("took too long"; a late reply must then be dropped just the same): it is
// asked again, at most `tries` times. between(attempt) runs before each try.
export async function askForRoom(page, button, what, done, { tries = 6, between = async () => {} } = {}) {
    for (let attempt = 0; ; ++attempt) {
        await between(attempt);
        await tap(page, button);
        const s = await waitFor(page, what, (st) => done(st) || st.lobby.error !== "", 60000);
        if (done(s)) return s;
        if (attempt + 1 >= tries) throw new Error(`${what}: none after ${tries} tries: ${s.lobby.error}`);
    }
}

// For a test file: a race_server (with serverArgs) and a browser (launchChromium's options),
// started before the file's tests and ended after them; the returned object holds them as
// `server` and `browser` once started.
export function siteFixture(serverArgs = [], browserOptions = {}) {
    const fixture = {};
    before(async () => {
        assert.ok(existsSync(path.join(site, "index.html")), "build the web preset first");
        assert.ok(existsSync(serverBin), "build the release preset first");
        mkdirSync(shots, { recursive: true });
        fixture.server = await startRaceServer(serverArgs);
        fixture.browser = await launchChromium(browserOptions);
    });
    after(async () => {
        await fixture.browser?.close();
        await fixture.server?.stop();
    });
    return fixture;
}
