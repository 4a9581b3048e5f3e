// Serves a folder over HTTP on localhost (the built page: scripts/web.sh, the browser
// test). Usage: node web/serve.mjs FOLDER [--port N] (or FOLDER PORT); prints the address
// once it listens. Only GET and HEAD are answered; nothing outside the folder is served.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { pathToFileURL } from "node:url";

export const defaultPort = 8013;
const allowedMethods = ["GET", "HEAD"];

const usage = `usage: node web/serve.mjs FOLDER [--port N]
Serves FOLDER (the built page, build-web/) at http://localhost:N/ (default ${defaultPort}).`;

const types = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".mjs": "text/javascript",
  ".wasm": "application/wasm", ".txt": "text/plain; charset=utf-8", ".png": "image/png",
};

// `port` 0 picks a free one. Resolves to the listening server; rejects with the listen
// error (a port in use, one not allowed).
export function serve(folder, port, host = "127.0.0.1") {
  const base = resolve(folder);
  const server = createServer(async (request, response) => {
    if (!allowedMethods.includes(request.method)) {
      response.writeHead(405, { "Allow": allowedMethods.join(", ") }).end();
      return;
    }
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
    } catch {
      response.writeHead(400).end();   // a malformed address must not end the server
      return;
    }
    if (path.endsWith("/")) path += "index.html";
    const file = normalize(join(base, path));
    if (file !== base && !file.startsWith(base + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const bytes = await readFile(file);
      response.writeHead(200, { "Content-Type": types[extname(file)] || "application/octet-stream",
                                "Content-Length": bytes.length, "Cache-Control": "no-store" });
      response.end(bytes);   // no body goes out for HEAD
    } catch {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found");
    }
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => {
      server.off("error", fail);
      done(server);
    });
  });
}

// The command line: { folder, port } or { help }; throws a one-line reason.
export function parseArguments(args) {
  let folder = null, port = null;
  for (let i = 0; i < args.length; ++i) {
    const arg = args[i];
    if (arg === "--help" || arg === "-h") return { help: true };
    if (arg === "--port") {
      if (i + 1 >= args.length) throw new Error("--port needs a number");
      port = args[++i];
    } else if (arg.startsWith("--port=")) port = arg.slice("--port=".length);
    else if (arg.startsWith("-")) throw new Error(`unknown option ${arg} (--help for usage)`);
    else if (folder === null) folder = arg;
    else if (port === null) port = arg;
    else throw new Error(`unexpected argument ${arg}`);
  }
  if (folder === null) throw new Error("no folder to serve");
  return { folder: folder, port: port === null ? defaultPort : parsePort(port) };
}

function parsePort(text) {
  const port = /^[0-9]+$/.test(text) ? Number(text) : NaN;
  if (!(port >= 1 && port <= 65535)) throw new Error(`bad port "${text}": a number from 1 to 65535`);
  return port;
}

function listenProblem(error, port) {
  if (error.code === "EADDRINUSE") return `port ${port} is in use; pick another with --port N`;
  if (error.code === "EACCES") return `port ${port} is not allowed for this user; pick another with --port N`;
  return `cannot listen on port ${port}: ${error.message}`;
}

async function main(args) {
  const stop = (message, status) => {
    console.error(`serve.mjs: ${message}`);
    process.exit(status);
  };
  let options;
  try {
    options = parseArguments(args);
  } catch (error) {
    stop(error.message, 1);
  }
  if (options.help) {
    console.log(usage);
    return;
  }
  const found = await stat(options.folder).catch(() => null);
  if (!found || !found.isDirectory()) stop(`no folder ${options.folder} to serve (build it first: scripts/web.sh build)`, 1);
  let server;
  try {
    server = await serve(options.folder, options.port, "localhost");
  } catch (error) {
    stop(listenProblem(error, options.port), 1);
  }
  console.log(`Serving ${options.folder} at http://localhost:${server.address().port}/`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) await main(process.argv.slice(2));
