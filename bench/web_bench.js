// The browser build's figures (docs/performance.md), in Debian's headless chromium on
// SwiftShader: `node bench/web_bench.js [WEB_DIR] [--runs N]` after scripts/web --test (which
// installs puppeteer-core). Prints:
//   - the download: .wasm + .js + .data, each gzip-compressed as a server would send it;
//   - navigation to the main menu's first shown frame (the page's own performance clock),
//     median and range of N fresh loads;
//   - level 0's frame work (the game's step: input, frame, draw) and the interval between
//     animation frames, median and p90 over 300 frames after a 60-frame settle;
//   - the same level on a phone-sized page at device pixel ratio 3 (844 x 390 CSS pixels,
//     2532 x 1170 drawn): the resolution scale the renderer settles at from the frame
//     intervals, and the frame rate there (`--phone-only` skips everything else).
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { openBrowser, openPage, waitFrames } = require("../tests/web/browser");

const root = path.resolve(__dirname, "..");
const argv = process.argv.slice(2);
const runsAt = argv.indexOf("--runs");
const runs = runsAt >= 0 ? Number(argv[runsAt + 1]) : 5;
const dprAt = argv.indexOf("--dpr");
const webDir = path.resolve(argv.find((a, i) => !a.startsWith("--") && argv[i - 1] !== "--runs" &&
                                              argv[i - 1] !== "--dpr") ||
                            path.join(root, "build/web"));

const quantile = (xs, q) => {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};
const mib = (n) => (n / 1048576).toFixed(2) + " MiB";

// Intervals between the next `n` animation frames, in ms.
const frameGaps = (page, n) => page.evaluate((count) => new Promise((resolve) => {
  const t = [];
  const tick = (now) => {
    t.push(now);
    if (t.length < count + 1) requestAnimationFrame(tick);
    else resolve(t.slice(1).map((x, i) => x - t[i]));
  };
  requestAnimationFrame(tick);
}), n);

// Level 0 at a device pixel ratio (3 unless --dpr says): waits for the scale to stand still for five seconds
// (or a minute in all), then measures.
async function phone(browser, base, dpr) {
  const page = await openPage(browser);
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: dpr });
  await page.goto(base + "?scene=level1");
  await page.waitLine(/farm-tractor: first frame shown/, 120000, "level 0 at dpr 3");
  const scales = [];
  let still = 0;
  for (let s = 0; s < 60 && still < 5; ++s) {
    await new Promise((r) => setTimeout(r, 1000));
    scales.push(await page.evaluate(() => Module.ftScale));
    still = scales.length > 1 && scales[scales.length - 1] === scales[scales.length - 2]
              ? still + 1 : 0;
  }
  const gaps = await frameGaps(page, 300);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  const scale = scales[scales.length - 1];
  console.log(`level 0 at dpr ${dpr} (${size[0]} x ${size[1]}): scale went ${scales.join(" ")}, ` +
              `settled at ${scale} (3D ${Math.round(size[0] * scale)} x ${Math.round(size[1] * scale)})`);
  console.log(`level 0 at dpr ${dpr}: interval median ${quantile(gaps, 0.5).toFixed(1)} ms ` +
              `(${(1000 / quantile(gaps, 0.5)).toFixed(1)} fps), p90 ${quantile(gaps, 0.9).toFixed(1)} ms`);
  await page.close();
}

async function main() {
  if (argv.includes("--phone-only")) {
    const { browser, base, close } = await openBrowser(webDir);
    try {
      await phone(browser, base, dprAt >= 0 ? Number(argv[dprAt + 1]) : 3);
    } finally {
      await close();
    }
    return;
  }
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
    const gaps = await frameGaps(page, 300);
    const work = await page.evaluate(() => Module.ftFrameTimes.slice(-300));
    console.log(`level 0 frame work: median ${quantile(work, 0.5).toFixed(1)} ms, p90 ${quantile(work, 0.9).toFixed(1)} ms`);
    console.log(`level 0 animation frame interval: median ${quantile(gaps, 0.5).toFixed(1)} ms, ` +
                `p90 ${quantile(gaps, 0.9).toFixed(1)} ms`);
    await page.close();
    await phone(browser, base, 3);
  } finally {
    await close();
  }
}

main().catch((err) => {
  console.error(err.stack || err.message);
  process.exit(1);
});
