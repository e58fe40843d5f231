// The browser build's figures (docs/performance.md), in Debian's headless chromium on
// SwiftShader: `node bench/web_bench.js [WEB_DIR] [--runs N]` after scripts/web --test (which
// installs puppeteer-core). Prints:
//   - the download: .wasm + .js + .data, each gzip-compressed as a server would send it;
//   - navigation to the main menu's first shown frame (the page's own performance clock),
//     median and range of N fresh loads;
//   - level 0's frame work (the game's step: input, frame, draw) and the interval between
//     animation frames, median and p90 over 300 frames after a 60-frame settle.
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { openBrowser, openPage, waitFrames } = require("../tests/web/browser");

const root = path.resolve(__dirname, "..");
const argv = process.argv.slice(2);
const runsAt = argv.indexOf("--runs");
const runs = runsAt >= 0 ? Number(argv[runsAt + 1]) : 5;
const webDir = path.resolve(argv.find((a, i) => !a.startsWith("--") && argv[i - 1] !== "--runs") ||
                            path.join(root, "build/web"));

const quantile = (xs, q) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const mib = (n) => (n / 1048576).toFixed(2) + " MiB";

async function main() {
  let raw = 0, packed = 0;
  for (const f of ["farm-tractor.wasm", "farm-tractor.js", "farm-tractor.data"]) {
    const body = fs.readFileSync(path.join(webDir, f));
    const gz = zlib.gzipSync(body, { level: 6 }).length;
    raw += body.length;
    packed += gz;
    console.log(`download ${f}: ${mib(body.length)}, gzip ${mib(gz)}`);
  }
  console.log(`download total: ${mib(raw)}, gzip ${mib(packed)} (limit 5 MiB: ${packed < 5 * 1048576 ? "under" : "OVER"})`);

  const { browser, base, close } = await openBrowser(webDir);
  try {
    const firsts = [];
    for (let i = 0; i < runs; ++i) {
      // A fresh context each time: nothing cached from the previous load.
      const context = await browser.createBrowserContext();
      const page = await openPage(context);
      await page.goto(base);
      await page.waitLine(/farm-tractor: first frame shown/, 120000, "main menu");
      firsts.push(await page.evaluate(() => Module.ftFirstFrame));
      await context.close();
    }
    console.log(`navigation to the main menu's first frame: median ${quantile(firsts, 0.5).toFixed(0)} ms ` +
                `(${Math.min(...firsts).toFixed(0)}-${Math.max(...firsts).toFixed(0)}, ${runs} loads)`);

    const page = await openPage(browser);
    await page.goto(base + "?scene=level1");
    await page.waitLine(/farm-tractor: first frame shown/, 120000, "level 0");
    await waitFrames(page, 60, 120000);
    const stamps = await page.evaluate(() => new Promise((resolve) => {
      const t = [];
      const tick = (now) => {
        t.push(now);
        if (t.length < 301) requestAnimationFrame(tick);
        else resolve(t);
      };
      requestAnimationFrame(tick);
    }));
    const work = await page.evaluate(() => Module.ftFrameTimes.slice(-300));
    const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
    console.log(`level 0 frame work: median ${quantile(work, 0.5).toFixed(1)} ms, p90 ${quantile(work, 0.9).toFixed(1)} ms`);
    console.log(`level 0 animation frame interval: median ${quantile(gaps, 0.5).toFixed(1)} ms, ` +
                `p90 ${quantile(gaps, 0.9).toFixed(1)} ms`);
  } finally {
    await close();
  }
}

main().catch((err) => {
  console.error(err.stack || err.message);
  process.exit(1);
});
