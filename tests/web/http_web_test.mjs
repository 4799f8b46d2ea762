// The browser HTTP connection (engine/http_client_fetch.cpp) and settings storage
// (engine/store_io_web.cpp) in headless Chromium: a POST to the page's own origin comes back
// with its status and body; a port nothing listens on is HTTP_CANT_CONNECT (2); the settings
// file lives in local storage and survives a reload. The probe page publishes what it saw.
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
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".wasm": "application/wasm" };

let server, browser, page;
const received = [];

before(async () => {
    assert.ok(existsSync(path.join(site, "probe.js")), "build the web preset first");
    server = createServer(async (req, res) => {
        const url = new URL(req.url, "http://x");
        if (req.method === "POST" && url.pathname === "/echo") {
            let body = "";
            for await (const chunk of req) body += chunk;
            received.push({ type: req.headers["content-type"], body });
            res.writeHead(201, { "Content-Type": "application/json" });
            return res.end(JSON.stringify({ echoed: JSON.parse(body) }));
        }
        if (url.pathname === "/favicon.ico") return res.writeHead(204).end();
        const file = path.join(site, url.pathname === "/" ? "probe.html" : url.pathname);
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
    browser = await launchChromium();
    page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/probe.html`);
    await page.waitForFunction(() => (window.vantu_http || []).length >= 2, null, { timeout: 60000 });
});

after(async () => {
    await browser?.close();
    server?.close();
});

test("a POST to the origin returns its status and body", async () => {
    const answers = await page.evaluate(() => window.vantu_http);
    assert.equal(answers[0].result, 0);
    assert.equal(answers[0].status, 201);
    assert.deepEqual(JSON.parse(answers[0].body), { echoed: { probe: 0 } });
    assert.equal(received.length, 1);
    assert.equal(received[0].type, "application/json");
});

test("a port nothing listens on cannot connect", async () => {
    const answers = await page.evaluate(() => window.vantu_http);
    assert.equal(answers[1].result, 2);
    assert.equal(answers[1].status, 0);
    assert.equal(answers[1].body, "");
});

test("settings persist in local storage across page loads", async () => {
    assert.equal(await page.evaluate(() => window.vantu_saved), 1);
    const first = await page.evaluate(() => window.vantu_starts);
    const stored = await page.evaluate(() => localStorage.getItem("vantu:/vantu/probe.cfg"));
    assert.match(stored, /^\[save\]\nstarts = \d+\nnames = \["café", "Z\\"oe"\]\n$/);
    await page.reload();
    await page.waitForFunction(() => window.vantu_starts !== undefined, null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.vantu_starts), first + 1);
});

test("keys, typed text and a paste edit an entry field", async () => {
    await page.keyboard.type("héllo");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("Control+V");  // held until the paste event below brings the text
    await page.evaluate(() => {
        const data = new DataTransfer();
        data.setData("text", "XY");
        document.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data }));
    });
    await page.waitForFunction(() => window.vantu_entry && window.vantu_entry.text.includes("XY"));
    assert.deepEqual(await page.evaluate(() => window.vantu_entry), { text: "hélXYl", caret: 5 });
});

test("build facts and page facts of the web build", async () => {
    assert.deepEqual(await page.evaluate(() => window.vantu_facts),
                     { web: true, os: "Web", threads: false, safe_top: 0, ratio: 1 });
});
