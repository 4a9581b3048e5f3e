// The page's server: what it answers, and how its command line refuses to start.
// Run with: node --test web/serve_test.mjs
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { serve } from "./serve.mjs";

const script = new URL("./serve.mjs", import.meta.url).pathname;

const folder = mkdtempSync(join(tmpdir(), "mode13-serve-"));
mkdirSync(join(folder, "site"));
writeFileSync(join(folder, "site", "index.html"), "<p>page</p>");
writeFileSync(join(folder, "secret.txt"), "outside the served folder");
const site = join(folder, "site");
after(() => rmSync(folder, { recursive: true, force: true }));

// One raw request (fetch refuses TRACE and rewrites odd paths): status, headers, body.
function ask(port, method, path) {
  return new Promise((done, fail) => {
    const call = request({ host: "127.0.0.1", port: port, method: method, path: path }, response => {
      let body = "";
      response.on("data", chunk => { body += chunk; });
      response.on("end", () => done({ status: response.statusCode, headers: response.headers, body: body }));
    });
    call.on("error", fail);
    call.end();
  });
}

// The server's command line to its end (or to its first line on stdout, then stopped).
function run(args, { untilListening = false } = {}) {
  return new Promise(done => {
    const child = spawn(process.execPath, [script, ...args], { stdio: ["ignore", "pipe", "pipe"] });
    let out = "", err = "";
    child.stdout.on("data", chunk => {
      out += chunk;
      if (untilListening && out.includes("\n")) child.kill();
    });
    child.stderr.on("data", chunk => { err += chunk; });
    child.on("exit", status => done({ status: status, out: out, err: err }));
  });
}

describe("answers", () => {
  let server, port;
  before(async () => {
    server = await serve(site, 0);
    port = server.address().port;
  });
  after(() => server.close());

  test("GET serves a file with its type; HEAD the same headers without the body", async () => {
    const got = await ask(port, "GET", "/");
    assert.equal(got.status, 200);
    assert.equal(got.body, "<p>page</p>");
    assert.match(got.headers["content-type"], /^text\/html/);
    const head = await ask(port, "HEAD", "/index.html");
    assert.equal(head.status, 200);
    assert.equal(head.body, "");
    assert.equal(head.headers["content-length"], String("<p>page</p>".length));
  });

  test("methods other than GET and HEAD get 405 with the allowed ones", async () => {
    for (const method of ["POST", "PUT", "DELETE", "TRACE", "OPTIONS", "PATCH"]) {
      const got = await ask(port, method, "/index.html");
      assert.equal(got.status, 405, method);
      assert.equal(got.headers.allow, "GET, HEAD", method);
    }
  });

  test("nothing outside the folder, a malformed address is refused and the server answers on", async () => {
    const cases = [
      ["/%2e%2e/secret.txt", [403, 404]],
      ["/..%2fsecret.txt", [403]],
      ["/%E0%A4%A", [400]],
      ["/missing.html", [404]],
    ];
    for (const [path, statuses] of cases) {
      const got = await ask(port, "GET", path);
      assert.ok(statuses.includes(got.status), `${path}: ${got.status}`);
      assert.doesNotMatch(got.body, /outside/, path);
    }
    assert.equal((await ask(port, "GET", "/")).status, 200);
  });
});

describe("command line", () => {
  test("refusals are one line on stderr and status 1", async () => {
    const taken = await serve(site, 0, "localhost");
    const takenPort = String(taken.address().port);
    const cases = [
      [[site, "--port", takenPort], /port \d+ is in use/],
      [[site, takenPort], /port \d+ is in use/],
      [[site, "--port", "0"], /bad port "0"/],
      [[site, "--port", "65536"], /bad port "65536"/],
      [[site, "--port", "80x"], /bad port "80x"/],
      [[site, "--port"], /--port needs a number/],
      [[join(folder, "nothing-here")], /no folder .*nothing-here/],
      [[join(site, "index.html")], /no folder .*index\.html/],
      [[site, "--verbose"], /unknown option --verbose/],
      [[], /no folder to serve/],
    ];
    try {
      for (const [args, message] of cases) {
        const result = await run(args);
        const what = args.join(" ");
        assert.equal(result.status, 1, what);
        assert.match(result.err, message, what);
        assert.equal(result.err.trimEnd().split("\n").length, 1, `${what}: ${result.err}`);
        assert.doesNotMatch(result.err, /\bat .*:\d+:\d+/, `${what}: a stack trace`);
      }
    } finally {
      taken.close();
    }
  });

  test("--help prints the usage; a free port is served and its address printed", async () => {
    const help = await run(["--help"]);
    assert.equal(help.status, 0);
    assert.match(help.out, /usage: .*--port N/);
    const free = await serve(site, 0, "localhost");
    const port = free.address().port;
    await new Promise(done => free.close(done));
    const started = await run([site, "--port", String(port)], { untilListening: true });
    assert.match(started.out, new RegExp(`http://localhost:${port}/`));
    assert.equal(started.err, "");
  });
});
