// The customize dialog on an emulated phone draws a picture in every companion and launcher
// tile once the picture files have been fetched. Served by a real race_server.
//   node --test tests/web/customize_web_test.mjs   (after the release and web presets are built)
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { newContext, openGamePage, shots, siteFixture, state, tap, waitFor } from "./game_site.mjs";

const fixture = siteFixture([]);

// How many different colours (4 bits a channel) the screenshot has in each box (CSS pixels).
// A tile without its picture is one flat face; a picture brings dozens.
async function coloursIn(page, png, boxes, ratio) {
    const blank = await page.context().newPage();
    try {
        return await blank.evaluate(async ({ data, boxes, ratio }) => {
            const img = new Image();
            img.src = `data:image/png;base64,${data}`;
            await img.decode();
            const canvas = new OffscreenCanvas(img.width, img.height);
            const ctx = canvas.getContext("2d");
            ctx.drawImage(img, 0, 0);
            const out = {};
            for (const [id, b] of Object.entries(boxes)) {
                const px = ctx.getImageData(Math.round(b.x * ratio), Math.round(b.y * ratio),
                                            Math.max(1, Math.round(b.w * ratio)), Math.max(1, Math.round(b.h * ratio))).data;
                const seen = new Set();
                for (let i = 0; i < px.length; i += 4) seen.add(((px[i] >> 4) << 8) | ((px[i + 1] >> 4) << 4) | (px[i + 2] >> 4));
                out[id] = seen.size;
            }
            return out;
        }, { data: png.toString("base64"), boxes, ratio });
    } finally {
        await blank.close();
    }
}

test("every companion and launcher tile of the customize dialog shows its picture", { timeout: 240000 }, async () => {
    const context = await newContext(fixture.browser);
    const page = await openGamePage(context, `${fixture.server.url}/`);
    await tap(page, "home:settings");
    await waitFor(page, "the settings", (s) => s.modal === "settings");
    await tap(page, "dialog:customize");
    const open = await waitFor(page, "the customize dialog", (s) => s.modal === "customize" && s.dialog_controls["shooter:6"]);
    // The picture part of each tile: its top, inside the border.
    const boxes = {};
    for (const [id, r] of Object.entries(open.dialog_controls)) {
        if (!/^(companion|shooter):/.test(id)) continue;
        boxes[id] = { x: r.x + r.w * 0.2, y: r.y + r.h * 0.12, w: r.w * 0.6, h: r.h * 0.42 };
    }
    assert.equal(Object.keys(boxes).length, 13, `tiles: ${Object.keys(boxes)}`);
    // The pictures are fetched when the dialog first asks for them: every tile has one once
    // they have come (at most a minute on a slow machine).
    const deadline = Date.now() + 60000;
    let counts;
    for (;;) {
        counts = await coloursIn(page, await page.screenshot(), boxes, 3);
        const empty = Object.entries(counts).filter(([, n]) => n < 12).map(([id]) => id);
        if (empty.length === 0) break;
        assert.ok(Date.now() < deadline, `tiles without a picture: ${empty.join(", ")} (${JSON.stringify(counts)})`);
        await new Promise((ok) => setTimeout(ok, 1000));
    }
    await page.screenshot({ path: path.join(shots, "phone-customize.png") });
    assert.equal((await state(page)).modal, "customize");
    assert.deepEqual(page.problems, []);
    await context.close();
});
