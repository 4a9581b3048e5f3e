// The web page in a real browser (Debian's Chromium, headless, through playwright-core):
//  - index.html#tick=T shows the very frame the native build shows at refresh T, at ticks
//    in six different sequences (the same frame digest as the native refresh list of
//    `mode13-tool capture --refresh-digests`);
//  - #tick=27000 is timed: refreshes a second of wall time on virtual time;
//  - the live page: after a click on Play its frames change and its AudioContext runs;
//  - a data file missing from the server gives the native one-line message on the page.
// Usage: node web/browser_test.mjs BUILD_WEB MODE13_TOOL NATIVE_DATA
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium } from "playwright-core";
import { serve } from "./serve.mjs";

const [webFolder, tool, nativeData] = process.argv.slice(2).map(p => resolve(p));
// Opening titles, room pictures, picture warp, plasma captions, spline loop, final tunnel.
const ticks = [2000, 4000, 8000, 13000, 19500, 27000];
const timedTick = 27000;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures += 1;
}

// ---- Native side: the frame digest of each refresh, as `mode13-tool capture
// --refresh-digests` lists it ("T P HASH" a line).
function nativeDigests() {
  const folder = mkdtempSync(join(tmpdir(), "mode13-frames-"));
  try {
    const list = join(folder, "refreshes.txt");
    execFileSync(tool, ["capture", "--refresh-digests", list, "--esc-at", String(Math.max(...ticks) + 1)],
                 { cwd: nativeData, stdio: ["ignore", "ignore", "inherit"] });
    const digests = new Map();
    for (const line of readFileSync(list, "utf8").split("\n")) {
      const [tick, , hash] = line.split(" ");
      if (ticks.includes(Number(tick))) digests.set(Number(tick), hash);
    }
    return digests;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The message the native show prints when `missing` is not in its data folder.
function nativeMissingMessage(missing) {
  const folder = mkdtempSync(join(tmpdir(), "mode13-data-"));
  try {
    cpSync(nativeData, folder, { recursive: true });
    rmSync(join(folder, missing));
    let out = "";
    try {
      out = execFileSync(tool, ["capture", "--esc-at", "10"], { cwd: folder, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    } catch (error) {
      out = error.stdout || "";
    }
    // The line after it names the native folder and options a page does not have.
    return out.trim().split("\n").filter(line => !line.startsWith("mode13: looked in ")).pop();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function titleOf(page, prefix, timeout) {
  await page.waitForFunction(p => document.title.startsWith(p), prefix, { timeout: timeout, polling: 200 });
  return page.title();
}

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync", "--autoplay-policy=user-gesture-required"],
});
const server = await serve(webFolder, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
let brokenServer = null, brokenFolder = null;
try {
  // ---- The same frames, each tick on a page of its own.
  const native = nativeDigests();
  for (const tick of ticks) {
    const page = await browser.newPage();
    page.on("pageerror", error => console.log(`page error: ${error.message}`));
    await page.goto(`${base}index.html#tick=${tick}`);
    const started = Date.now();
    const title = await titleOf(page, `mode13 tick ${tick} `, 600_000);
    const seconds = (Date.now() - started) / 1000;
    check(title === `mode13 tick ${tick} digest ${native.get(tick)}`,
          `refresh ${tick}: page "${title}", native digest ${native.get(tick)}`);
    if (tick === timedTick)
      console.log(`speed: #tick=${tick} in ${seconds.toFixed(1)} s of wall time, ` +
                  `${Math.round(tick / seconds)} refreshes a second (${(tick / seconds / 70).toFixed(1)}x real time)`);
    await page.close();
  }

  // ---- The live page: Play starts the sound and the show; Esc ends it with its report.
  {
    const page = await browser.newPage();
    page.on("pageerror", error => console.log(`page error: ${error.message}`));
    await page.goto(`${base}index.html`);
    await page.click("#play", { timeout: 60_000 });
    const seen = new Set();
    let state = null;
    for (let i = 0; i < 60 && seen.size < 3; ++i) {
      await page.waitForTimeout(500);
      state = await page.evaluate(() => Module.page.state());
      if (state.framesShown > 0) seen.add(state.frameDigest);
    }
    check(state.audio === "running", `live page: its AudioContext is ${state.audio}`);
    check(seen.size >= 2, `live page: ${seen.size} different frames seen, ${state.framesShown} drawn`);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !Module.page.state().running, null, { timeout: 30_000 });
    const report = await page.$eval("#console", e => e.textContent);
    const shown = await page.$eval("#console", e => getComputedStyle(e).display);
    check(shown !== "none" && /frames: \d+/.test(report), "live page: Esc ends the show and its report is shown");
    await page.close();
  }

  // ---- A data file the server does not have: the native message, on the page.
  {
    const missing = "zig.xm";
    brokenFolder = mkdtempSync(join(tmpdir(), "mode13-web-"));
    cpSync(webFolder, brokenFolder, { recursive: true });
    rmSync(join(brokenFolder, "data", missing));
    brokenServer = await serve(brokenFolder, 0);
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${brokenServer.address().port}/index.html#tick=10`);
    await page.waitForFunction(() => !Module.page.state().running && document.title !== "mode13", null,
                               { timeout: 60_000 });
    const text = (await page.$eval("#console", e => e.textContent)).trim().split("\n").pop();
    const expected = nativeMissingMessage(missing);
    check(text === expected && expected.length > 0, `without ${missing}: page says "${text}", native "${expected}"`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  if (brokenServer) brokenServer.close();
  if (brokenFolder) rmSync(brokenFolder, { recursive: true, force: true });
}
if (failures > 0) {
  console.log(`${failures} check(s) failed`);
  process.exit(1);
}
console.log("web page: all checks passed");
