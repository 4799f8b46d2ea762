// Shared by the browser tests: Debian's Chromium, headless, with the flags that keep it from
// talking to anything but 127.0.0.1 and let sound start without a gesture.
import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";

// Users' browsers may live elsewhere: CHROMIUM names one, else the first chromium on PATH.
export function findChromium() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
        try {
            return execFileSync("which", [name], { encoding: "utf8" }).trim();
        } catch {}
    }
    throw new Error("no chromium on PATH");
}

export const CHROMIUM_ARGS = [
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic", "--autoplay-policy=no-user-gesture-required",
    "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
];

// hostRules maps made-up names to loopback addresses ("MAP lan.test 127.0.0.1"), for pages that
// must come from a name rather than from a loopback address.
export function launchChromium({ hostRules = "" } = {}) {
    const args = hostRules
        ? CHROMIUM_ARGS.map((a) => a.replace("--host-resolver-rules=", `--host-resolver-rules=${hostRules} , `))
        : CHROMIUM_ARGS;
    return chromium.launch({ executablePath: findChromium(), headless: true, args });
}

// A browser with a profile on disk (userDataDir), as a player's own: pages can be installed
// there, which Chromium refuses in the throwaway profiles of launchChromium's contexts.
export function launchPersistentChromium(userDataDir, options = {}) {
    return chromium.launchPersistentContext(userDataDir, {
        executablePath: findChromium(), headless: true, args: CHROMIUM_ARGS, ...options,
    });
}
