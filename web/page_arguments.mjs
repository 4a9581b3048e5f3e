// The command line of the tools that drive the built page on virtual time (bench_page.mjs,
// profile_page.mjs): BUILD_WEB and --NAME N options of positive whole numbers. `defaults`
// names each option and its value when not given; returns { folder, ...options }, or
// prints the usage and exits with 2.
import { resolve } from "node:path";

export function pageArguments(args, usage, defaults) {
  const fail = () => { console.error(usage); process.exit(2); };
  const options = { ...defaults };
  let folder = null;
  for (let i = 0; i < args.length; ++i) {
    const name = args[i].startsWith("--") ? args[i].slice(2) : null;
    if (name !== null && name in defaults) {
      const n = Number(args[++i]);
      if (!Number.isInteger(n) || n < 1) fail();
      options[name] = n;
    } else if (name === null && folder === null) {
      folder = resolve(args[i]);
    } else {
      fail();
    }
  }
  if (folder === null) fail();
  return { folder, ...options };
}
