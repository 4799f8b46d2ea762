// The engine showcase built for the web, in headless Chromium through Playwright: it starts,
// keeps drawing frames with few draw calls, puts the right colours where the swatches are,
// follows the mouse, and takes typed keys without errors.
//   node --test tests/web/showcase_web_test.mjs   (after cmake --build --preset web)
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "./browser.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const site = path.join(root, "build/web/tools/showcase");
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm", ".png": "image/png" };

let server, browser, page, base;
const errors = [];

before(async () => {
    assert.ok(existsSync(path.join(site, "showcase.js")), "build the web preset first");
    server = createServer(async (req, res) => {
        const rel = decodeURIComponent(new URL(req.url, "http://x").pathname);
        if (rel === "/favicon.ico") return res.writeHead(204).end();
        const file = path.join(site, rel === "/" ? "index.html" : rel);
        if (!file.startsWith(site)) return res.writeHead(403).end();
        try {
            const body = await readFile(file);
            res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" });
            res.end(body);
        } catch {
            res.writeHead(404).end();
        }
    });
    await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchChromium();
    page = await browser.newPage({ viewport: { width: 480, height: 760 }, deviceScaleFactor: 1 });
    page.on("pageerror", (e) => errors.push(String(e)));
    // WebGL reports a refused draw (a feedback loop, a bad enum) only as a console warning.
    page.on("console", (m) => {
        if (m.type() === "error" || /WebGL: INVALID|GL_INVALID|CONTEXT_LOST/.test(m.text())) errors.push(m.text());
    });
    await page.goto(base);
    await page.waitForFunction(() => window.vantu_frames > 5, null, { timeout: 60000 });
});

after(async () => {
    await browser?.close();
    server?.close();
});

async function pixel(x, y) {
    const v = await page.evaluate(([px, py]) => Module._vantu_read_pixel(px, py) >>> 0, [x, y]);
    return [v & 255, (v >>> 8) & 255, (v >>> 16) & 255];
}

function near(got, want, tol, what) {
    for (let i = 0; i < 3; ++i) {
        assert.ok(Math.abs(got[i] - want[i]) <= tol, `${what}: got ${got}, wanted ${want} within ${tol}`);
    }
}

test("frames keep coming with few draw calls", async () => {
    const first = await page.evaluate(() => window.vantu_frames);
    await page.waitForFunction((f) => window.vantu_frames > f + 5, first, { timeout: 30000 });
    const calls = await page.evaluate(() => window.vantu_draw_calls);
    assert.ok(calls > 0 && calls < 40, `draw calls ${calls}`);
    // Web Audio runs (the test browser allows sound without a gesture), on the AudioWorklet; this
    // page is not cross-origin isolated, so the mixed blocks reach it as messages.
    await page.waitForFunction(() => window.vantu_audio && window.vantu_audio.state === "running", null, { timeout: 10000 });
    await page.waitForFunction(() => window.vantu_audio_path === "worklet-port", null, { timeout: 10000 });
    const played = await page.evaluate(() => window.vantu_audio_played());
    await page.waitForFunction((p) => window.vantu_audio_played() > p + 11025, played, { timeout: 10000 });
    assert.deepEqual(errors, []);
});

test("swatches have their colours in WebGL 2", async () => {
    const cases = [
        ["red", [22, 650], [255, 0, 0]],
        ["gold", [50, 650], [255, 200, 61]],
        ["white", [78, 650], [255, 255, 255]],
        ["multiply", [106, 650], [128, 128, 255]],
        ["additive", [134, 650], [204, 204, 204]],
    ];
    for (const [name, [x, y], want] of cases) near(await pixel(x, y), want, 4, name);
});

test("the pointer ring follows the mouse", async () => {
    const box = await page.locator("#canvas").boundingBox();
    await page.mouse.move(box.x + 300, box.y + 120);
    const seen = await page.evaluate(() => window.vantu_frames);
    await page.waitForFunction((f) => window.vantu_frames > f + 3, seen);
    const ring = await pixel(314, 120);
    assert.ok(ring[0] + ring[1] + ring[2] > 700, `ring pixel ${ring}`);
    await page.keyboard.type("hello");
    await page.keyboard.press("ArrowLeft");
    await page.screenshot({ path: path.join(root, "build/web/showcase_web.png") });
    assert.deepEqual(errors, []);
});
