// The rules compiled to WebAssembly give the same results as on the desktop, bit for bit: the
// determinism probe (the pinned long seeded race and a table of the rules' sine and cosine over
// the aim range) prints the same hashes under node as natively. A web client therefore
// predicts every race shot exactly as the server judges it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const native = path.join(root, "build/release/tests/determinism/rules_probe");
const wasm = path.join(root, "build/web/tests/determinism/rules_probe.js");

function hashes(output) {
    return Object.fromEntries(output.trim().split("\n").map((line) => line.split(" ")));
}

test("the rules give the same hashes in WebAssembly as natively", { timeout: 120000 }, () => {
    assert.ok(existsSync(native), "build the release preset first");
    assert.ok(existsSync(wasm), "build the web preset first");
    const there = hashes(execFileSync(native, { encoding: "utf8", timeout: 60000 }));
    const here = hashes(execFileSync(process.execPath, [wasm], { encoding: "utf8", timeout: 60000 }));
    assert.deepEqual(Object.keys(there).sort(), ["race", "trig"]);
    assert.deepEqual(here, there);
});
