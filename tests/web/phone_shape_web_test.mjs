// A phone held sideways (touch and a coarse pointer, a landscape screen) is asked to turn
// upright; a desktop window of the same shape keeps the portrait column. Served by a real
// race_server.
//   node --test tests/web/phone_shape_web_test.mjs   (after the release and web presets are built)
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { newContext, openGamePage, shots, siteFixture, waitFor } from "./game_site.mjs";

const fixture = siteFixture([]);

test("a phone on its side gets the turn-upright card, a desktop window of that shape does not", { timeout: 180000 }, async () => {
    const cases = [
        { name: "phone", options: { viewport: { width: 640, height: 360 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true }, card: true },
        { name: "desktop", options: { viewport: { width: 640, height: 360 }, deviceScaleFactor: 1 }, card: false },
    ];
    for (const c of cases) {
        const context = await newContext(fixture.browser, c.options);
        const page = await openGamePage(context, `${fixture.server.url}/`);
        const s = await waitFor(page, "the home screen", (st) => st.mode === "home");
        assert.equal(s.turn_card, c.card, c.name);
        if (c.card) await page.screenshot({ path: path.join(shots, "phone-landscape.png") });
        assert.deepEqual(page.problems, [], c.name);
        await context.close();
    }
});
