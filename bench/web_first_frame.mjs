// The web build's first frame, measured: bytes on the wire (as sent, gzip where the server
// compresses) before the first frame, and the time from navigation to that frame in headless
// Chromium, over several fresh loads (each in a new browser context, so nothing is cached).
//   node bench/web_first_frame.mjs [runs] [--throttle] [--site DIR]   (after the release and web presets are built)
// --throttle loads as a mid-range phone on a modest link would: the CPU slowed 4 times and the
// network held to 10 Mbit/s down, 5 Mbit/s up, with 40 ms of latency.
// Starts its own race_server on a free loopback port with --web-root build/web/site.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium } from "../tests/web/browser.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const args = process.argv.slice(2);
const throttle = args.includes("--throttle");
// --site DIR measures another build's site (an older build laid out elsewhere, to compare).
const siteAt = args.indexOf("--site");
const site = siteAt >= 0 ? path.resolve(args[siteAt + 1]) : path.join(root, "build/web/site");
const runs = Number(args.find((a, i) => !a.startsWith("--") && (siteAt < 0 || i !== siteAt + 1)) || 5);
const data = mkdtempSync(path.join(tmpdir(), "vantu-bench-"));
const server = spawn(path.join(root, "build/release/server/race_server"),
                     ["--port", "0", "--data", data, "--web-root", site],
                     { stdio: ["ignore", "pipe", "inherit"] });
const base = await new Promise((ok) => {
    let out = "";
    server.stdout.on("data", (c) => {
        out += c;
        const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
        if (m) ok(m[1]);
    });
});
const browser = await launchChromium();
const results = [];

// Where the time went, read off the page's performance timeline (ms from navigation): when each
// of the build's files finished arriving, and the game's own start-up marks ("vantu:main",
// "vantu:glyphs"...), in the order they happened.
function phasesOnPage() {
    const out = [];
    for (const r of performance.getEntriesByType("resource")) {
        const name = r.name.split("/").pop();
        if (/^game\.(js|wasm|data)$/.test(name)) out.push([`${name} arrived`, r.responseEnd]);
    }
    for (const m of performance.getEntriesByType("mark")) {
        if (m.name.startsWith("vantu:")) out.push([m.name.slice(6), m.startTime]);
    }
    out.push(["first frame shown", window.vantu_first_frame_ms]);
    return out.sort((a, b) => a[1] - b[1]);
}
for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext({ viewport: { width: 420, height: 780 } });
    const page = await context.newPage();
    if (throttle) {
        const cdp = await context.newCDPSession(page);
        await cdp.send("Network.enable");
        await cdp.send("Network.emulateNetworkConditions",
                       { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 5e6 / 8 });
        await cdp.send("Emulation.setCPUThrottlingRate", { rate: 4 });
    }
    let bytes = 0, done = false;
    const files = [];
    page.on("response", async (r) => {
        const n = Number((await r.allHeaders())["content-length"] || 0);
        if (!done) bytes += n, files.push(`${path.basename(new URL(r.url()).pathname) || "/"} ${n}`);
    });
    await page.goto(base + "/");
    await page.waitForFunction(() => window.vantu_first_frame_ms > 0, null, { timeout: throttle ? 90000 : 30000 });
    done = true;
    const ms = await page.evaluate(() => window.vantu_first_frame_ms);
    results.push({ bytes, ms, phases: await page.evaluate(phasesOnPage) });
    if (i === 0) console.log("first-frame files (bytes as sent):", files.join(", "));
    await context.close();
}
await browser.close();
server.kill();
rmSync(data, { recursive: true, force: true });
const ms = results.map((r) => r.ms).sort((a, b) => a - b);
const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
// Each phase's median moment and the median step from the phase before it.
const names = results[0].phases.map(([name]) => name);
console.log("phase (median over the runs)          at ms   step ms");
let before = 0;
for (const name of names) {
    const at = median(results.map((r) => (r.phases.find(([n]) => n === name) || [name, NaN])[1]));
    console.log(`  ${name.padEnd(34)} ${at.toFixed(0).padStart(6)}   ${(at - before).toFixed(0).padStart(6)}`);
    before = at;
}
const build = (await import("node:fs")).readdirSync(site).find((n) => n.startsWith("build-"));
const wasm = path.join(site, build, "game.wasm");
console.log(`runs ${runs}${throttle ? " (4x CPU slow-down, 10 Mbit/s)" : ""}: first frame median ${ms[Math.floor(ms.length / 2)].toFixed(0)} ms (min ${ms[0].toFixed(0)}, max ${ms[ms.length - 1].toFixed(0)})`);
console.log(`transfer before the first frame: ${(results[0].bytes / 1048576).toFixed(2)} MiB (${results[0].bytes} bytes)`);
console.log(`game.wasm ${statSync(wasm).size} bytes, gzip ${statSync(wasm + ".gz").size} bytes`);
