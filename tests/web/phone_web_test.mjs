// The game's page on an emulated phone (touch, 360 x 640 at three device pixels per CSS pixel),
// served by a real race_server, on a slow network where replies come after the player has
// moved on.
//   node --test tests/web/phone_web_test.mjs   (after the release and web presets are built)
import { test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { askForRoom, newContext, openGamePage, shots, siteFixture, state, tap, typeName, waitFor } from "./game_site.mjs";

const fixture = siteFixture(["--countdown", "1"]);

const SLOW_MS = 4000;  // a bad mobile connection: every reply comes this long after its request

// Every request of the page waits latencyMs for its reply.
async function setLatency(cdp, latencyMs) {
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: latencyMs, downloadThroughput: -1, uploadThroughput: -1 });
}

async function slowNetwork(page) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Network.enable");
    await setLatency(cdp, SLOW_MS);
    return cdp;
}

// The requests of the page to the race server's API, by action, as they finish.
function countApiReplies(page) {
    const done = {};
    page.on("requestfinished", (r) => {
        const m = /\/api\/(.+)$/.exec(new URL(r.url()).pathname);
        if (m) done[m[1]] = (done[m[1]] || 0) + 1;
    });
    return done;
}

// Creates a private room from the lobby's friend view, asked again when the game gave up on
// the reply (askForRoom). Every third try goes without the added latency, so the test goes on
// to the room's part on any machine.
const createRoom = (page, what, cdp) => askForRoom(page, "lobby:create", what,
    (st) => st.lobby.view === "create" && /^[A-Z0-9]{6}$/.test(st.lobby.room),
    { tries: 10, between: (attempt) => setLatency(cdp, attempt > 0 && attempt % 3 === 0 ? 0 : SLOW_MS) });

test("on a slow network, a room made, copied, shared and left five times leaves the page drawing and polling", { timeout: 600000 }, async () => {
    const context = await newContext(fixture.browser);
    const page = await openGamePage(context, `${fixture.server.url}/`);
    await tap(page, "home:race");
    await waitFor(page, "the lobby", (s) => s.lobby.visible && s.lobby.view === "menu");
    await typeName(page, "Mia");
    await waitFor(page, "the name typed", (s) => s.lobby.name === "Mia");
    const cdp = await slowNetwork(page);
    const replies = countApiReplies(page);

    // Each round leaves while the room's first poll (and the leave itself) are still on their
    // way: their replies come back, if at all, after the client that sent them was closed.
    for (let round = 0; round < 5; ++round) {
        if (round > 0) {
            await tap(page, "home:race");
            await waitFor(page, "the lobby", (s) => s.lobby.visible && s.lobby.view === "menu");
        }
        await tap(page, "lobby:friend");
        await createRoom(page, `room ${round + 1}`, cdp);
        await tap(page, "lobby:copy");
        await tap(page, "lobby:share");
        await tap(page, "lobby:leave");
        await waitFor(page, "the lobby closed", (s) => !s.lobby.visible);
        assert.deepEqual(page.problems, [], `after round ${round + 1}`);
    }

    // Still alive: frames keep coming and a new room is polled, reply after reply.
    await tap(page, "home:race");
    await tap(page, "lobby:friend");
    await createRoom(page, "the last room", cdp);
    const polled = replies.poll || 0;
    const frames = await page.evaluate(() => window.vantu_frames);
    await waitFor(page, "two more polls answered", () => (replies.poll || 0) >= polled + 2, 60000);
    await page.waitForFunction((f) => window.vantu_frames > f + 3, frames, { timeout: 60000 });  // frames keep coming
    assert.equal((await state(page)).lobby.view, "create");
    await page.screenshot({ path: path.join(shots, "phone-slow-room.png") });
    assert.deepEqual(page.problems, []);
    await context.close();
});
