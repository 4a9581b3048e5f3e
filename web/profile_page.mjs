// The page's CPU profile: index.html#tick=T in headless Chromium (as web/bench_page.mjs
// runs it) under the DevTools sampling profiler, then each function's share of the
// samples, self time, highest first. For the wasm functions' names, link the page with
// --profiling-funcs, e.g. a build of its own:
//   EM_CONFIG=$PWD/build-wasm/emscripten.config emcmake cmake -S . -B build-wasm/prof -G Ninja \
//     -DCMAKE_BUILD_TYPE=Release -DMODE13_XMP_PREFIX=<the one in build-wasm/show/CMakeCache.txt> \
//     -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
// (the compiler and libxmp scripts/web.sh set up), build it with EM_CONFIG set the same,
// and copy its mode13.js and mode13.wasm over a copy of build-web/.
// Usage: node web/profile_page.mjs BUILD_WEB [--tick T] [--top N]
import { chromium } from "playwright-core";
import { pageArguments } from "./page_arguments.mjs";
import { serve } from "./serve.mjs";

const { folder, tick, top } = pageArguments(process.argv.slice(2),
  "usage: node web/profile_page.mjs BUILD_WEB [--tick T] [--top N]", { tick: 27000, top: 40 });

const samplingMicroseconds = 200;
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking"],
});
const server = await serve(folder, 0);
try {
  const page = await browser.newPage();
  page.on("pageerror", error => console.log(`page error: ${error.message}`));
  const devtools = await page.context().newCDPSession(page);
  await devtools.send("Profiler.enable");
  await devtools.send("Profiler.setSamplingInterval", { interval: samplingMicroseconds });
  await devtools.send("Profiler.start");
  const started = performance.now();
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html#tick=${tick}`);
  await page.waitForFunction(p => document.title.startsWith(p), `mode13 tick ${tick} `, { timeout: 900_000, polling: 50 });
  const seconds = (performance.now() - started) / 1000;
  const { profile } = await devtools.send("Profiler.stop");

  // Samples name the node (a call path) they were taken in; its function takes the self time.
  const nameOf = new Map(profile.nodes.map(n => [n.id, n.callFrame.functionName || n.callFrame.url || "(anonymous)"]));
  const self = new Map();
  for (const id of profile.samples) self.set(nameOf.get(id), (self.get(nameOf.get(id)) || 0) + 1);
  console.log(`refresh ${tick}: ${seconds.toFixed(3)} s wall, ${profile.samples.length} samples`);
  for (const [name, count] of [...self].sort((a, b) => b[1] - a[1]).slice(0, top))
    console.log(`${(100 * count / profile.samples.length).toFixed(2).padStart(6)} %  ${name}`);
} finally {
  await browser.close();
  server.close();
}
