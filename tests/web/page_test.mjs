// page_test: the web release in a real browser. Serves the page's folder on 127.0.0.1 (a free
// port), drives Debian's chromium headless through playwright-core, and checks what a viewer
// gets:
//   - the size budget: every file the page loads, each gzip -9, at most 4 MB in all;
//   - the title screen (the emblem, one Play button) and the music the page made (its SHA-256
//     is music.wav's, tests/synth/music.wav.sha256);
//   - the whole show after the click, with its music captured at 44.1 kHz where SDL hands it to
//     the browser, sample for sample music.wav's; full screen asked for, the first picture
//     within 3 s of the click, the show back at the title by itself at its end;
//   - Escape, and leaving full screen, end it at once; a hidden tab pauses sound and picture;
//   - ?mute and ?sharp;
//   - the look: every frame of the show on the fixed 30-fps clock (the page's test hook)
//     against tests/look/show-30fps-web.hashes;
//   - no console errors throughout.
// It prints the figures (sizes, first picture, the show's frames a second at 1920x1080, the
// look's frames a second, and with --native the native show_look's).
//
//   cd tests/web && npm ci        (once: playwright-core, pinned in package-lock.json)
//   node tests/web/page_test.mjs SITE [--update] [--native PATH/TO/show_look] [--quick]
//
// SITE is the folder scripts/release.sh web made. --update rewrites the web look's hashes from
// this run, on purpose; --quick leaves out the whole show (Escape and the options still run).
// Exit status 0 when every check holds, 1 when one fails, 2 usage.
import { chromium } from "playwright-core";
import { spawnSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const here = path.dirname(fileURLToPath(import.meta.url));
const tree = path.resolve(here, "../..");
const hashesPath = path.join(tree, "tests/look/show-30fps-web.hashes");
const musicShaPath = path.join(tree, "tests/synth/music.wav.sha256");
const sizeBudget = 4 * 1024 * 1024;
const firstPictureBudgetMs = 3000;

const args = process.argv.slice(2);
const siteArg = args.find((a) => !a.startsWith("--") && args[args.indexOf(a) - 1] !== "--native");
// Served from its absolute path, which every file asked for must stay under.
const site = siteArg ? path.resolve(siteArg) : null;
const update = args.includes("--update");
const quick = args.includes("--quick");
const native = args.includes("--native") ? args[args.indexOf("--native") + 1] : null;
if (!site || !fs.existsSync(path.join(site, "index.html"))) {
    console.error("usage: page_test.mjs SITE [--update] [--native show_look] [--quick] (SITE holds index.html)");
    process.exit(2);
}

let failures = 0;
function check(ok, what) {
    console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
    if (!ok) failures += 1;
}

// A static server of the folder, as any would be: .wasm as application/wasm.
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css",
                ".wasm": "application/wasm", ".png": "image/png", ".txt": "text/plain" };
const server = http.createServer((request, response) => {
    let file = decodeURIComponent(new URL(request.url, "http://host").pathname);
    if (file.endsWith("/")) file += "index.html";
    const full = path.join(site, path.normalize(file));
    if (!full.startsWith(site + path.sep)) { response.writeHead(403); response.end(); return; }
    fs.readFile(full, (error, data) => {
        if (error) { response.writeHead(404); response.end(); return; }
        response.writeHead(200, { "content-type": types[path.extname(full)] || "application/octet-stream" });
        response.end(data);
    });
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), "bwz-chromium-"));
const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    chromiumSandbox: process.getuid() !== 0, // the sandbox cannot run as root
    args: ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--autoplay-policy=user-gesture-required"],
    viewport: { width: 1920, height: 1080 },
});

const problems = []; // console errors and uncaught exceptions, on every page
const loaded = new Map(); // path -> bytes, every file a page fetched
browser.on("response", async (response) => {
    const url = new URL(response.url());
    if (url.origin !== origin || response.status() !== 200) return;
    try { loaded.set(url.pathname, await response.body()); } catch { /* a page closed */ }
});

async function openPage(query) {
    const page = await browser.newPage();
    page.on("console", (message) => {
        if (message.type() === "error") problems.push(`${query}: console: ${message.text()}`);
    });
    page.on("pageerror", (error) => problems.push(`${query}: ${error.message}`));
    await page.goto(`${origin}/${query}`);
    return page;
}

async function state(page) {
    return page.evaluate(() => ({ state: bwz.state, frames: bwz.framesShown, exit: bwz.exitStatus,
                                  fullScreen: !!document.fullscreenElement,
                                  first: bwz.firstPictureAt ? bwz.firstPictureAt - bwz.clickAt : 0,
                                  musicWait: Math.max(0, bwz.musicReadyAt - bwz.clickAt) }));
}

async function waitForTitle(page, ms) {
    const began = Date.now();
    await page.waitForFunction(() => bwz.state === "title", null, { timeout: ms });
    return Date.now() - began;
}

// Starts capturing what SDL hands the browser, compared in the page with music.wav's samples.
async function captureSound(page) {
    await page.evaluate(() => {
        const capture = { blocks: 0, frames: 0, compared: 0, mismatches: 0, firstMismatch: -1,
                          offset: -1, rate: 0 };
        window.capture = capture;
        const wav = new DataView(bwz.music.buffer);
        let data = 12; // the "data" chunk's samples, after the RIFF chunks before it
        while (String.fromCharCode(...bwz.music.subarray(data, data + 4)) !== "data") {
            data += 8 + wav.getUint32(data + 4, true);
        }
        const samples = new Int16Array(bwz.music.buffer.slice(data + 8));
        let firstSound = 0;
        while (samples[firstSound] === 0) firstSound += 1;
        firstSound -= firstSound % 2; // a frame's left sample
        bwz.onAudio = (left, right) => {
            capture.blocks += 1;
            for (let i = 0; i < left.length; i += 1) {
                const l = Math.round(left[i] * 32768), r = Math.round(right[i] * 32768);
                if (capture.offset < 0) {
                    if (l === 0 && r === 0) continue;
                    capture.offset = capture.frames + i; // the music's first sound lands here
                }
                const at = firstSound + 2 * capture.compared;
                if (at + 1 < samples.length) {
                    if (samples[at] !== l || samples[at + 1] !== r) {
                        if (capture.firstMismatch < 0) capture.firstMismatch = capture.compared;
                        capture.mismatches += 1;
                    }
                    capture.compared += 1;
                }
            }
            capture.frames += left.length;
        };
    });
}

const began = Date.now();
try {
    // The title, the music, and the whole show with its sound.
    const page = await openPage("");
    check(await page.locator("#play").isVisible(), "the title screen shows its Play button");
    check(await page.evaluate(() => {
        const emblem = document.getElementById("emblem");
        return emblem.complete && emblem.naturalWidth === 256;
    }), "the emblem is shown");
    await page.waitForFunction(() => bwz.music !== null, null, { timeout: 30000 });
    const musicSha = await page.evaluate(async () =>
        Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bwz.music)))
            .map((b) => b.toString(16).padStart(2, "0")).join(""));
    const pinned = fs.readFileSync(musicShaPath, "utf8").trim().split(/\s+/)[0];
    check(musicSha === pinned, `the page's music is music.wav (SHA-256 ${musicSha.slice(0, 16)}..., ` +
          `made in ${Math.round(await page.evaluate(() => bwz.musicMs))} ms)`);

    await captureSound(page);
    await page.click("#play");
    await page.waitForFunction(() => bwz.firstPictureAt > 0, null, { timeout: 10000 });
    let now = await state(page);
    check(now.fullScreen && await page.evaluate(() => bwz.fullScreenAsked), "the show is full screen");
    check(now.first <= firstPictureBudgetMs, `first picture ${Math.round(now.first)} ms after the click (at most ${firstPictureBudgetMs})`);
    check(await page.evaluate(() => bwz.audioRate()) === 44100, "the audio context runs at 44.1 kHz");
    const fpsFrom = { frames: now.frames, at: Date.now() };
    await page.waitForTimeout(10000);
    now = await state(page);
    const playFps = (now.frames - fpsFrom.frames) * 1000 / (Date.now() - fpsFrom.at);
    console.log(`     the show plays at ${playFps.toFixed(1)} frames a second at 1920x1080 in headless chromium`);
    check(playFps >= 25, "the show plays smoothly (at least 25 frames a second)");
    if (!quick) {
        const ms = await waitForTitle(page, 130000);
        const sound = await page.evaluate(() => window.capture);
        now = await state(page);
        check(now.exit === 0, `the show returned to the title by itself at its end (status ${now.exit}, ${now.frames} frames shown)`);
        const musicFrames = await page.evaluate(() => {
            const v = new DataView(bwz.music.buffer); return (bwz.music.length - 44) / 4; });
        check(sound.mismatches === 0 && sound.compared > 0.98 * musicFrames,
              `the sound is music.wav's, sample for sample: ${sound.compared} frames compared ` +
              `(${(sound.compared / 44100).toFixed(1)} s), ${sound.mismatches} differ` +
              (sound.firstMismatch >= 0 ? ` from frame ${sound.firstMismatch}` : ""));
        void ms;
    } else {
        await page.evaluate(() => { bwz.onAudio = null; }); // Escape silences what follows
        await page.keyboard.press("Escape");
        await waitForTitle(page, 5000);
        const sound = await page.evaluate(() => window.capture);
        check(sound.compared > 0 && sound.mismatches === 0,
              `the sound so far is music.wav's, sample for sample (${sound.compared} frames, ${sound.mismatches} differ)`);
    }

    // Escape, and leaving full screen, end the show at once.
    for (const [how, end] of [
        ["Escape", (p) => p.keyboard.press("Escape")],
        ["leaving full screen", (p) => p.evaluate(() => document.exitFullscreen())],
    ]) {
        await page.click("#play");
        await page.waitForFunction(() => bwz.framesShown > 30 && document.fullscreenElement, null, { timeout: 10000 });
        const t0 = Date.now();
        await end(page);
        await page.waitForFunction(() => bwz.state !== "playing", null, { timeout: 1000 });
        const silent = await page.evaluate(() => bwz.silenced());
        const ms = await waitForTitle(page, 5000);
        now = await state(page);
        check(silent && !now.fullScreen && now.exit === 0 && Date.now() - t0 < 2000,
              `${how} ends the show: silent at once, out of full screen, the title back in ${ms} ms`);
    }

    // A hidden tab pauses the sound; shown again, the show goes on.
    await page.click("#play");
    await page.waitForFunction(() => bwz.framesShown > 30, null, { timeout: 10000 });
    const paused = await page.evaluate(async () => {
        const hide = (hidden) => {
            Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
            document.dispatchEvent(new Event("visibilitychange"));
        };
        // The canvas's pixels, summed: the picture stands still or moves.
        const canvas = document.getElementById("canvas");
        const picture = () => {
            const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
            let sum = 0;
            for (let i = 0; i < data.length; i += 1) sum = (sum * 31 + data[i]) >>> 0;
            return sum;
        };
        const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
        hide(true);
        await wait(600); // what SDL had handed over plays out; then no mixes come
        const hiddenState = bwz.audioState();
        const before = picture();
        await wait(500);
        const still = picture() === before;
        hide(false);
        await wait(600);
        const moving = picture() !== before;
        return [hiddenState, still ? "still" : "moving", bwz.audioState(), moving ? "moving" : "still",
                bwz.state];
    });
    check(paused.join(" ") === "suspended still running moving playing",
          `a hidden tab pauses sound and picture, a shown one goes on (${paused.join(", ")})`);
    await page.keyboard.press("Escape");
    await waitForTitle(page, 5000);

    // The options, a table of cases.
    for (const [query, expect, what] of [
        ["?mute", () => bwz.silenced() && bwz.audioState() === "running", "?mute plays the show silenced"],
        ["?sharp", () => getComputedStyle(document.getElementById("canvas")).imageRendering === "pixelated",
         "?sharp scales with hard pixel edges"],
        ["", () => getComputedStyle(document.getElementById("canvas")).imageRendering === "auto",
         "without ?sharp the scaling is smooth"],
    ]) {
        // A fresh page is clicked at once, before its music is made: the first picture waits for it.
        const optionPage = query === "" ? page : await openPage(query);
        await optionPage.click("#play");
        await optionPage.waitForFunction(() => bwz.framesShown > 10, null, { timeout: 10000 });
        check(await optionPage.evaluate(expect), what);
        if (optionPage !== page) {
            // The music is made in 1.9 s as the page loads (more on a slow machine): a click before
            // it is there waits for it, and the budget holds from then on.
            const { first, musicWait } = await state(optionPage);
            check(first - musicWait <= firstPictureBudgetMs,
                  `${query}: clicked as the page loaded, first picture ${Math.round(first)} ms after the click, ` +
                  `${Math.round(first - musicWait)} ms after the music was made`);
        }
        await optionPage.keyboard.press("Escape");
        await waitForTitle(optionPage, 5000);
        if (optionPage !== page) await optionPage.close();
    }

    // The look through the test hook.
    const lookBegan = Date.now();
    const lines = await page.evaluate(() => bwz.look());
    const lookMs = Date.now() - lookBegan;
    const lookFps = lines.length * 1000 / lookMs;
    console.log(`     the look: ${lines.length} frames in ${(lookMs / 1000).toFixed(1)} s (${lookFps.toFixed(0)} frames a second, never shown)`);
    if (native) {
        const t0 = Date.now();
        const run = spawnSync(native, [], { encoding: "utf8" });
        const nativeMs = Date.now() - t0;
        console.log(`     native ${path.basename(native)}: the same frames in ${(nativeMs / 1000).toFixed(1)} s ` +
                    `(${(lines.length * 1000 / nativeMs).toFixed(0)} frames a second; the browser's ` +
                    `${(nativeMs / lookMs).toFixed(2)} of it), status ${run.status}`);
    }
    if (update) {
        const header = fs.readFileSync(hashesPath, "utf8").split("\n").filter((l) => l.startsWith("#"));
        fs.writeFileSync(hashesPath, header.join("\n") + "\n" + lines.join("\n") + "\n");
        console.log(`     wrote ${hashesPath}`);
    } else {
        const want = fs.readFileSync(hashesPath, "utf8").split("\n").filter((l) => l && !l.startsWith("#"));
        const differing = lines.filter((line, i) => line !== want[i]);
        check(lines.length === want.length && differing.length === 0,
              `every frame equals the pinned web look (${lines.length} frames, ${want.length} pinned, ` +
              `${differing.length} differ${differing.length ? ", first: " + differing[0] : ""})`);
    }

    // Everything the pages loaded, compressed as a server would send it.
    let total = 0;
    const sizes = [];
    for (const [file, body] of loaded) {
        const gz = zlib.gzipSync(body, { level: 9 }).length;
        total += gz;
        sizes.push(`${file} ${gz}`);
    }
    console.log(`     loaded: ${sizes.join(", ")}`);
    check(["/demo.wasm", "/make_music.wasm", "/music-worker.js"].every((f) => loaded.has(f)) &&
          total <= sizeBudget, `the page is ${total} bytes gzip -9 in all (at most ${sizeBudget})`);

    check(problems.length === 0, `no console errors${problems.length ? ": " + problems.join(" | ") : ""}`);
} catch (error) {
    check(false, `the run: ${error.message}`);
} finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
}
console.log(`${failures === 0 ? "passed" : failures + " failed"} in ${((Date.now() - began) / 1000).toFixed(0)} s`);
process.exit(failures === 0 ? 0 : 1);
