// Times the page on virtual time: index.html#tick=T in headless Chromium (through
// playwright-core, as the browser test drives it), from the page's address to the title
// that gives refresh T's digest. Each run is a fresh page. Prints one line a run,
//   run N: S s digest D
// then "page: best S s, median S s".
// Usage: node web/bench_page.mjs BUILD_WEB [--tick T] [--runs N]
import { readdirSync, readFileSync } from "node:fs";
import { chromium } from "playwright-core";
import { pageArguments } from "./page_arguments.mjs";
import { serve } from "./serve.mjs";

const { folder, tick, runs } = pageArguments(process.argv.slice(2),
  "usage: node web/bench_page.mjs BUILD_WEB [--tick T] [--runs N]", { tick: 27000, runs: 3 });

// CPU seconds of each thread of the processes under this one (Linux /proc; utime + stime
// in clock ticks of 1/100 s), keyed "pid/tid": the browser's threads.
function readStat(path) {
  try {
    const stat = readFileSync(path, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).split(" ");   // from the state field on
  } catch {
    return null;   // gone meanwhile
  }
}
function browserThreadsCpu() {
  const parents = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^[0-9]+$/.test(name)) continue;
    const fields = readStat(`/proc/${name}/stat`);
    if (fields) parents.set(Number(name), Number(fields[1]));
  }
  const threads = new Map();
  for (const pid of parents.keys()) {
    let up = parents.get(pid);
    while (up !== undefined && up > 1 && up !== process.pid) up = parents.get(up);
    if (up !== process.pid) continue;
    let tids = [];
    try { tids = readdirSync(`/proc/${pid}/task`); } catch { continue; }
    for (const tid of tids) {
      const fields = readStat(`/proc/${pid}/task/${tid}/stat`);
      if (fields) threads.set(`${pid}/${tid}`, (Number(fields[11]) + Number(fields[12])) / 100);
    }
  }
  return threads;
}
// The CPU seconds of the busiest browser thread between two readings: the page's main
// thread, where the show runs.
function busiestThreadSince(before, after) {
  let most = 0;
  for (const [key, now] of after) most = Math.max(most, now - (before.get(key) || 0));
  return most;
}

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
         "--disable-component-update", "--disable-sync"],
});
const server = await serve(folder, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const prefix = `mode13 tick ${tick} `;
const times = [];
let failed = false;
try {
  for (let run = 1; run <= runs; ++run) {
    const page = await browser.newPage();
    page.on("pageerror", error => console.log(`page error: ${error.message}`));
    const cpuBefore = browserThreadsCpu();
    const started = performance.now();
    await page.goto(`${base}index.html#tick=${tick}`);
    await page.waitForFunction(p => document.title.startsWith(p), prefix, { timeout: 900_000, polling: 50 });
    const seconds = (performance.now() - started) / 1000;
    const title = await page.title();
    const cpu = busiestThreadSince(cpuBefore, browserThreadsCpu());
    await page.close();
    const digest = (/ digest ([0-9a-f]{16})$/.exec(title) || [])[1];
    if (!digest) {
      console.log(`run ${run}: the page says "${title}"`);
      failed = true;
      break;
    }
    console.log(`run ${run}: ${seconds.toFixed(3)} s cpu ${cpu.toFixed(2)} s digest ${digest}`);
    times.push(seconds);
  }
} finally {
  await browser.close();
  server.close();
}
if (failed) process.exit(1);
times.sort((a, b) => a - b);
console.log(`page: best ${times[0].toFixed(3)} s, median ${times[Math.floor(times.length / 2)].toFixed(3)} s`);
