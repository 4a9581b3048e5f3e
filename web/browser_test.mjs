// The web page in a real browser (Debian's Chromium, headless, through playwright-core):
//  - index.html#tick=T shows the very frame the native build shows at refresh T, at ticks
//    in seven different sequences (the same frame digest as the native refresh list of
//    `mode13-tool capture --refresh-digests`), the spline of light's curve in extended
//    precision among them;
//  - #tick=27000 is timed: refreshes a second of wall time on virtual time;
//  - #tick=27000&all: every refresh up to there is the native one (the fold of every
//    refresh's digest, as the native refresh list gives it);
//  - the live page as a user meets it: Play in view after Fullscreen, Space, Enter or a
//    click plays (frames change, the AudioContext runs); F11 and Alt+Enter toggle
//    fullscreen; P holds the picture and the clock and resumes without a skip; F12 saves
//    the frame on screen as a PNG whose pixels are the native frame of its refresh; none of
//    these keys reaches the show; Esc ends it, leaves fullscreen and shows the report, which
//    counts played refreshes only and fits a narrow page; Play again and the sequence list
//    start new shows;
//  - the CRT look: 400 lines with faint gaps, off by default;
//  - #from=93 plays unseen to the last sequence, then live: the frames from there are the
//    native run's;
//  - a data file missing from the server gives the native one-line message on the page.
// Usage: node web/browser_test.mjs BUILD_WEB MODE13_TOOL NATIVE_DATA
import { execFileSync } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { inflateSync } from "node:zlib";
import { chromium } from "playwright-core";
import { serve } from "./serve.mjs";

const [webFolder, tool, nativeData] = process.argv.slice(2).map(p => resolve(p));
// Opening titles, room pictures, the spline of light at position 27 (its dense curve: 51
// samples a segment in extended precision), picture warp, plasma captions, spline loop,
// final tunnel.
const ticks = [2000, 4000, 7500, 8000, 13000, 19500, 27000];
const timedTick = 27000;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}`);
  if (!ok) failures += 1;
}

// FNV-1a 64, the hash of the digests here: its basis, and one value folded in.
const fnvBasis = 0xcbf29ce484222325n;
const fnvFold = (hash, value) => ((hash ^ value) * 0x100000001b3n) & ((1n << 64n) - 1n);

// ---- FNV-1a 64 of the RGB bytes of an 8-bit PNG: indexed (as the native capture
// writes) or RGBA (as the page's screenshot is). Returns { width, height, digest }.
function pngRgbDigest(bytes) {
  let at = 8, width = 0, height = 0, colourType = 0, palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      colourType = body[9];
      if (body[8] !== 8 || ![2, 3, 6].includes(colourType) || body[12] !== 0) throw new Error("not an 8-bit PNG");
    } else if (type === "PLTE") palette = body;
    else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const step = { 2: 3, 3: 1, 6: 4 }[colourType];   // bytes a pixel
  const stride = width * step;
  const raw = inflateSync(Buffer.concat(data));
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= step ? pixels[y * stride + x - step] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= step && y > 0 ? pixels[(y - 1) * stride + x - step] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      pixels[y * stride + x] = (line[x] + predicted) & 0xFF;
    }
  }
  let hash = fnvBasis;
  for (let i = 0; i < pixels.length; i += step)
    for (let c = 0; c < 3; ++c) hash = fnvFold(hash, BigInt(colourType === 3 ? palette[3 * pixels[i] + c] : pixels[i + c]));
  return { width: width, height: height, digest: hash.toString(16).padStart(16, "0") };
}

// ---- Native side: the song position and frame digest of each refresh, as `mode13-tool
// capture --refresh-digests` lists it ("T P HASH" a line).
function nativeRefreshes() {
  const folder = mkdtempSync(join(tmpdir(), "mode13-frames-"));
  try {
    const list = join(folder, "refreshes.txt");
    execFileSync(tool, ["capture", "--refresh-digests", list, "--esc-at", String(Math.max(...ticks) + 1)],
                 { cwd: nativeData, stdio: ["ignore", "ignore", "inherit"] });
    const refreshes = new Map();
    for (const line of readFileSync(list, "utf8").split("\n").filter(l => l.length > 0)) {
      const [tick, position, hash] = line.split(" ");
      refreshes.set(Number(tick), { position: Number(position), digest: hash });
    }
    return refreshes;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// Every refresh's digest from 0 to `tick`, folded in turn as the page folds them: FNV-1a 64
// over the digests as 64-bit words.
function foldedDigests(refreshes, tick) {
  let fold = fnvBasis;
  for (let t = 0; t <= tick; ++t) fold = fnvFold(fold, BigInt("0x" + refreshes.get(t).digest));
  return fold.toString(16).padStart(16, "0");
}

// FNV-1a 64 of the RGB bytes of the PNG `capture --png` writes for refresh `tick`.
function nativePngDigest(tick) {
  const folder = mkdtempSync(join(tmpdir(), "mode13-frames-"));
  try {
    execFileSync(tool, ["capture", "--png", folder, "--ticks", String(tick), "--esc-at", String(tick + 1)],
                 { cwd: nativeData, stdio: ["ignore", "ignore", "inherit"] });
    return pngRgbDigest(readFileSync(join(folder, `frame-${String(tick).padStart(6, "0")}.png`))).digest;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

// The last line the native show prints: with `missing` left out of its data folder, or
// (none missing) when Esc ends it.
function nativeLastLine(missing = null) {
  const folder = mkdtempSync(join(tmpdir(), "mode13-data-"));
  try {
    cpSync(nativeData, folder, { recursive: true });
    if (missing) rmSync(join(folder, missing));
    let out = "";
    try {
      out = execFileSync(tool, ["capture", "--esc-at", "10"], { cwd: folder, encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
    } catch (error) {
      out = error.stdout || "";
    }
    // A missing file's message is followed by a line naming the native folder and
    // options, which a page does not have.
    return out.trim().split("\n").filter(line => !line.startsWith("mode13: looked in ")).pop();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function openPage(url) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  page.on("pageerror", error => console.log(`page error: ${error.message}`));
  await page.goto(url);
  return page;
}

const stateOf = page => page.evaluate(() => mode13.state());

// How many different frames the page shows within a few seconds (at most three looked for).
async function distinctFrames(page) {
  const seen = new Set();
  for (let i = 0; i < 60 && seen.size < 3; ++i) {
    await page.waitForTimeout(500);
    const state = await stateOf(page);
    if (state.running && state.framesShown > 0) seen.add(state.frameDigest);
  }
  return seen.size;
}

// P, 1.5 s, (whilePaused), P, 1 s: the refresh on screen and the page's clock hold, the
// sound is suspended (when there is any), and the show goes on from where it was held
// with no more refreshes than the time since resuming allows.
async function pauseAndResume(page, what, whilePaused = async () => {}) {
  const pauseStarted = Date.now();
  await page.keyboard.press("KeyP");
  await page.waitForTimeout(300);
  const held = await stateOf(page);
  await page.waitForTimeout(1500);
  const still = await stateOf(page);
  const sound = held.audio === "none" ? "no sound" : `the sound is ${held.audio}`;
  check(held.paused && held.audio !== "running" && still.tick === held.tick &&
        still.frameDigest === held.frameDigest && still.clock === held.clock,
        `${what}: refresh ${held.tick} and the clock hold for 1.5 s (then refresh ${still.tick}), ${sound}`);
  await whilePaused(held);
  await page.keyboard.press("KeyP");
  const resumed = Date.now();
  await page.waitForTimeout(1000);
  const after = await stateOf(page);
  const most = Math.ceil((Date.now() - resumed) / 1000 * 70) + 15;
  check(!after.paused && after.audio === held.audio.replace("suspended", "running") && after.tick > still.tick &&
        after.tick - still.tick <= most,
        `${what}, resumed: on from refresh ${still.tick} to ${after.tick} (at most ${most} refreshes later: nothing skipped)`);
  return { pausedMs: resumed - pauseStarted };
}

// F12 on a paused page: the PNG it saves, named by the refresh held, is the canvas.
async function screenshotOf(page, held) {
  const download = page.waitForEvent("download", { timeout: 10_000 });
  await page.keyboard.press("F12");
  const file = await download;
  const shot = pngRgbDigest(readFileSync(await file.path()));
  check(file.suggestedFilename() === `mode13-${held.tick}.png` && shot.width === 320 && shot.height === 200 &&
        shot.digest === held.frameDigest,
        `F12: ${file.suggestedFilename()}, ${shot.width}x${shot.height}, digest ${shot.digest}, the canvas ${held.frameDigest}`);
  return { tick: held.tick, digest: shot.digest };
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
  const native = nativeRefreshes();
  for (const tick of ticks) {
    const page = await browser.newPage();
    page.on("pageerror", error => console.log(`page error: ${error.message}`));
    await page.goto(`${base}index.html#tick=${tick}`);
    const started = Date.now();
    const title = await titleOf(page, `mode13 tick ${tick} `, 600_000);
    const seconds = (Date.now() - started) / 1000;
    const digest = native.get(tick).digest;
    check(title === `mode13 tick ${tick} digest ${digest}`, `refresh ${tick}: page "${title}", native digest ${digest}`);
    if (tick === timedTick)
      console.log(`speed: #tick=${tick} in ${seconds.toFixed(1)} s of wall time, ` +
                  `${Math.round(tick / seconds)} refreshes a second (${(tick / seconds / 70).toFixed(1)}x real time)`);
    await page.close();
  }
  {
    const tick = Math.max(...ticks);
    const page = await browser.newPage();
    page.on("pageerror", error => console.log(`page error: ${error.message}`));
    await page.goto(`${base}index.html#tick=${tick}&all`);
    const title = await titleOf(page, `mode13 tick ${tick} `, 600_000);
    const all = foldedDigests(native, tick);
    check(title === `mode13 tick ${tick} digest ${native.get(tick).digest} all ${all}`,
          `refreshes 0 to ${tick}: page "${title}", native every refresh ${all}`);
    await page.close();
  }

  // ---- The live page as a user meets it: Fullscreen first, Space plays, the host keys,
  // pause, a screenshot, Esc in fullscreen, the report on a narrow page, Play again and
  // a sequence from the list.
  let screenshot = null;
  {
    const page = await openPage(`${base}index.html`);
    await page.waitForSelector("#play:not([hidden])", { timeout: 60_000 });
    const furniture = await page.evaluate(async () => {
      const icon = new Image();
      icon.src = document.querySelector("link[rel=icon]").href;
      await icon.decode();
      return { heading: document.querySelector("h1").textContent, title: document.title, icon: icon.width,
               keys: document.getElementById("keys").textContent };
    });
    check(furniture.heading === "mode13" && furniture.title === "mode13" && furniture.icon > 0 &&
          ["Space", "Enter", "P:", "F11", "Alt+Enter", "F12", "Esc"].every(key => furniture.keys.includes(key)),
          `live page: heading "${furniture.heading}", title "${furniture.title}", an icon, the keys: ${furniture.keys.replace(/\s+/g, " ")}`);

    await page.click("#fullscreen");
    await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 5000 });
    check(await page.isVisible("#play"), "live page: Play is in view after Fullscreen");
    const playStarted = Date.now();
    await page.keyboard.press("Space");
    const moving = await distinctFrames(page);
    let state = await stateOf(page);
    check(state.audio === "running", `live page: Space plays, its AudioContext is ${state.audio}`);
    check(moving >= 2, `live page: ${moving} different frames seen, ${state.framesShown} drawn`);

    for (const key of ["F11", "Alt+Enter"]) {
      await page.keyboard.press(key);
      const left = await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 5000 }).then(() => true, () => false);
      await page.keyboard.press(key);
      const back = await page.waitForFunction(() => !!document.fullscreenElement, null, { timeout: 5000 }).then(() => true, () => false);
      check(left && back, `live page: ${key} leaves fullscreen and enters it again`);
    }

    // P holds picture, sound and clock; F12 saves the frame on screen.
    const pause = await pauseAndResume(page, "pause", async held => { screenshot = await screenshotOf(page, held); });
    const pausedMs = pause.pausedMs;
    const after = await stateOf(page);
    check(after.keysSent === 0, `none of Space-to-play, F11, Alt+Enter, P, F12 reached the show (${after.keysSent} keys did)`);

    // Esc in fullscreen ends the show and leaves fullscreen; the report counts played time.
    check(after.fullscreen, "live page: fullscreen before Esc");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !mode13.state().running, null, { timeout: 30_000 });
    state = await stateOf(page);
    const report = await page.$eval("#console", e => e.textContent);
    const shown = await page.$eval("#console", e => getComputedStyle(e).display);
    const frames = Number((/frames: (\d+)/.exec(report) || [])[1]);
    const lastLine = report.trim().split("\n").pop(), nativeLast = nativeLastLine();
    check(shown !== "none" && frames > 0 && lastLine === nativeLast && !state.fullscreen,
          `Esc: the show ends, its report is shown (frames: ${frames}, last "${lastLine}", native "${nativeLast}") ` +
          `and the page leaves fullscreen (${state.fullscreen})`);
    const playedAtMost = Math.ceil((Date.now() - playStarted - pausedMs) / 1000 * 70) + 10;
    check(frames <= playedAtMost, `the report counts played refreshes only: ${frames}, at most ${playedAtMost}`);

    // The report on a narrow page: inside it, words whole.
    await page.setViewportSize({ width: 320, height: 480 });
    const fit = await page.$eval("#console", e => {
      const text = e.firstChild, range = document.createRange(), broken = [];
      for (const word of e.textContent.matchAll(/\S+/g)) {
        if (word[0].length > 20) continue;   // longer than a line of the narrow page
        range.setStart(text, word.index);
        range.setEnd(text, word.index + word[0].length);
        if (new Set([...range.getClientRects()].map(r => Math.round(r.top))).size > 1) broken.push(word[0]);
      }
      return { overflow: e.scrollWidth - e.clientWidth, right: e.getBoundingClientRect().right, page: innerWidth, broken: broken };
    });
    check(fit.overflow <= 0 && fit.right <= fit.page && fit.broken.length === 0,
          `the report fits a 320-pixel page: ${fit.overflow} px past its box, right edge ${fit.right} of ${fit.page}, ` +
          `words broken: ${fit.broken.join(" ") || "none"}`);
    await page.setViewportSize({ width: 1280, height: 720 });

    const label = await page.textContent("#play");
    await page.click("#play");
    const again = await distinctFrames(page);
    state = await stateOf(page);
    const cleared = !(await page.$eval("#console", e => e.textContent)).includes("frames:");
    check(label === "Play again" && again >= 2 && state.audio === "running" && cleared,
          `"${label}" starts a new show: ${again} different frames, sound ${state.audio}, the old report gone: ${cleared}`);

    await page.click("nav a[data-from='16']");
    await page.waitForFunction(() => mode13.state().running && mode13.state().arguments.length > 0, null, { timeout: 30_000 });
    state = await stateOf(page);
    const where = await page.evaluate(() => [location.hash, document.querySelector("nav a.current").dataset.from]);
    check(where[0] === "#from=16" && where[1] === "16" && state.arguments.join(" ") === "--from 16" &&
          (await distinctFrames(page)) >= 2,
          `the sequence list: ${where[0]}, the show's arguments "${state.arguments.join(" ")}", it plays`);
    await page.close();
  }

  // ---- Enter, or a click on the picture, also plays.
  for (const [how, start] of [["Enter", page => page.keyboard.press("Enter")],
                              ["a click on the picture", page => page.mouse.click(40, 120)]]) {
    const page = await openPage(`${base}index.html`);
    await page.waitForSelector("#play:not([hidden])", { timeout: 60_000 });
    await start(page);
    const moving = await distinctFrames(page);
    check(moving >= 2, `${how} plays: ${moving} different frames`);
    await page.close();
  }

  // ---- Without sound the show keeps time on the page's steady clock: P holds it too.
  {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
    page.on("pageerror", error => console.log(`page error: ${error.message}`));
    await page.addInitScript(() => { delete window.AudioContext; });
    await page.goto(`${base}index.html`);
    await page.waitForSelector("#play:not([hidden])", { timeout: 60_000 });
    await page.keyboard.press("Space");
    const moving = await distinctFrames(page);
    const state = await stateOf(page);
    check(moving >= 2 && state.audio === "none", `without sound: ${moving} different frames, sound ${state.audio}`);
    await pauseAndResume(page, "pause without sound");
    await page.close();
  }

  // ---- The screenshot is the native frame of its refresh. A live frame is the native
  // one only while the page keeps up: some sequences step once per frame drawn, so a
  // page that fell behind a refresh (a busy machine, the first seconds of a page) draws
  // its own frames for a while. A mismatch gets one more try on a fresh page; a page
  // that labels or draws its screenshots wrongly fails both.
  {
    let shot = screenshot;
    let nativeShot = nativePngDigest(shot.tick);
    let tries = "";
    if (nativeShot !== shot.digest) {
      const page = await openPage(`${base}index.html`);
      await page.waitForSelector("#play:not([hidden])", { timeout: 60_000 });
      await page.keyboard.press("Space");
      await distinctFrames(page);
      await page.waitForTimeout(2000);
      await pauseAndResume(page, "pause, a second time", async held => { shot = await screenshotOf(page, held); });
      await page.close();
      tries = ` (a second page; the first page's refresh ${screenshot.tick} was not the native one)`;
      nativeShot = nativePngDigest(shot.tick);
    }
    check(nativeShot === shot.digest, `F12's PNG at refresh ${shot.tick}: ${shot.digest}, native ${nativeShot}${tries}`);
  }

  // ---- Starting at the last sequence: the lead-in on virtual time reaches it (a bound
  // for going live at all, not a speed goal), then the show plays live from the refresh
  // where its position begins, each frame the native run's.
  {
    const position = 93;
    const begins = Math.min(...[...native].filter(([, r]) => r.position >= position).map(([tick]) => tick));
    const page = await openPage(`${base}index.html#from=${position}`);
    await page.waitForSelector("#play:not([hidden])", { timeout: 60_000 });
    const started = Date.now();
    await page.keyboard.press("Space");
    const live = await page.waitForFunction(() => {
      const state = mode13.state();
      return state.running && !state.leadIn && state.framesShown > 0;
    }, null, { timeout: 60_000, polling: 100 }).then(() => true, () => false);
    const reached = await stateOf(page);
    check(live && reached.tick >= begins - 1 && reached.audio === "running" && reached.arguments.join(" ") === `--from ${position}`,
          `#from=${position}: live after ${((Date.now() - started) / 1000).toFixed(1)} s at refresh ${reached.tick} ` +
          `(position ${position} begins at ${begins}), sound ${reached.audio}`);
    await page.keyboard.press("KeyP");
    await page.waitForTimeout(300);
    const held = await stateOf(page);
    const shot = await screenshotOf(page, held);
    const nativeShot = nativePngDigest(shot.tick);
    check(held.paused && shot.tick >= reached.tick && nativeShot === shot.digest,
          `#from=${position}: F12's PNG at refresh ${shot.tick}: ${shot.digest}, native ${nativeShot}`);
    await page.close();
  }

  // ---- The CRT look: off by default; on, 400 lines (each row twice), each with a faint
  // dark gap; off again, the plain picture.
  {
    const tick = ticks[0];
    const page = await openPage(`${base}index.html#tick=${tick}`);
    await titleOf(page, `mode13 tick ${tick} `, 600_000);
    const rowsOf = () => page.evaluate(() => {
      const canvas = document.getElementById("screen");
      const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
      const rows = [];
      for (let y = 0; y < canvas.height; ++y) {
        let sum = 0;
        for (let i = y * canvas.width * 4; i < (y + 1) * canvas.width * 4; i += 4) sum += data[i] + data[i + 1] + data[i + 2];
        rows.push(sum);
      }
      return rows;
    });
    // Per line of `lines`: its darkest and brightest canvas rows.
    const darkOverLit = (rows, lines) => {
      const per = rows.length / lines;
      let dark = 0, lit = 0;
      const litRows = [];
      for (let line = 0; line < lines; ++line) {
        const part = rows.slice(line * per, (line + 1) * per);
        dark += Math.min(...part);
        lit += Math.max(...part);
        litRows.push(Math.max(...part));
      }
      return { ratio: dark / lit, litRows: litRows };
    };
    const defaultOff = !(await page.isChecked("#crt"));
    const plain = await rowsOf();
    await page.click("#crt");
    const crt = await rowsOf();
    await page.click("#crt");
    const plainAgain = await rowsOf();
    const plainLines = darkOverLit(plain, 200), crtLines = darkOverLit(crt, 400);
    const doubled = crtLines.litRows.every((sum, line) => sum === crtLines.litRows[line ^ 1]);
    check(defaultOff && plainLines.ratio === 1 && crt.length % 400 === 0 && crt.length / 400 >= 2 && doubled &&
          crtLines.ratio > 0.4 && crtLines.ratio < 0.9 && plainAgain.join() === plain.join(),
          `CRT: off by default (${defaultOff}), ${crt.length} canvas rows on, each row twice (${doubled}), ` +
          `gaps at ${crtLines.ratio.toFixed(2)} of the lines' light, off again the plain picture`);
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
    await page.waitForFunction(() => !mode13.state().running && document.title !== "mode13", null,
                               { timeout: 60_000 });
    const text = (await page.$eval("#console", e => e.textContent)).trim().split("\n").pop();
    const expected = nativeLastLine(missing);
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
