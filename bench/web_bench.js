// The browser build's figures (docs/performance.md), in Debian's headless chromium on
// SwiftShader: `node bench/web_bench.js [WEB_DIR] [--runs N]` after scripts/web --test (which
// installs puppeteer-core). Prints:
//   - the download: .wasm + .js + .data, each gzip-compressed as a server would send it;
//   - navigation to the main menu's first shown frame (the page's own performance clock),
//     median and range of N fresh loads;
//   - level 0's frame work (the game's step: input, frame, draw) and the interval between
//     animation frames, median and p90 over 300 frames after a 60-frame settle;
//   - the same level played on a phone-sized page at device pixel ratio 3 (844 x 390 CSS
//     pixels, 2532 x 1170 drawn; `--dpr N` for another): its hint closed by a tap and the
//     level driven to a clear with the on-screen buttons (tests/web/drive.js), the resolution
//     scale the renderer settles at from the frame intervals, and the frame rate at that scale
//     (`--phone-only` skips everything else). No ads, so no interstitial covers the level.
"use strict";
const fs = require("fs");
const path = require("path");
const zlib = require("zlib");
const { openBrowser, openPage, waitFrames } = require("../tests/web/browser");
const { driveLevel0, Fingers, rectOf } = require("../tests/web/drive");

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

// Level 0 played on a phone-sized page at a device pixel ratio (3 unless --dpr says): its hint
// read by a tap on "Go!", then driven to a clear with the on-screen buttons, as the browser
// tests' driver does. Every animation frame's time and scale is kept; the settled scale is the
// one the drive ends at, and the frame rate is over the frames drawn at it.
async function phone(browser, base, dpr) {
  const page = await openPage(browser);
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: dpr, isMobile: true, hasTouch: true,
                           isLandscape: true });
  await page.goto(base + "?scene=level1&ads=none");
  await page.waitLine(/farm-tractor: first frame shown/, 120000, `level 0 at dpr ${dpr}`);
  await waitFrames(page, 5, 120000);
  await page.evaluate(() => {
    Module.ccall("ft_check", "number", ["string"], ["call play_scene_code.ControlButtons"]);
    window.ftBenchFrames = [];
    const tick = (now) => {
      ftBenchFrames.push([now, Module.ftScale]);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
  const go = await rectOf(page, "/Hints/harvesterattach/OK");
  if (!go) throw new Error("level 0's hint is not on screen");
  await new Fingers(page).tap({ x: go.cx, y: go.cy });
  const { outcome } = await driveLevel0(page, null, "buttons", 20000);
  const frames = await page.evaluate(() => ftBenchFrames);
  const size = await page.evaluate(() => [Module.canvas.width, Module.canvas.height]);
  await page.close();
  // Where the scale went: each new value with the second it came at.
  const steps = [];
  for (const [t, s] of frames)
    if (!steps.length || steps[steps.length - 1][1] !== s) steps.push([t, s]);
  const scale = steps[steps.length - 1][1];
  const at = frames.filter(([, s]) => s === scale).map(([t]) => t);
  const gaps = at.slice(1).map((t, i) => t - at[i]).filter((g) => g < 1000);
  const seconds = (at[at.length - 1] - at[0]) / 1000;
  console.log(`level 0 at dpr ${dpr} (${size[0]} x ${size[1]}), driven: ${outcome} in ` +
              `${((frames[frames.length - 1][0] - frames[0][0]) / 1000).toFixed(1)} s`);
  console.log(`level 0 at dpr ${dpr}: scale went ` +
              steps.map(([t, s]) => `${+s.toFixed(3)} (${((t - frames[0][0]) / 1000).toFixed(1)} s)`).join(", ") +
              `; settled at ${+scale.toFixed(3)} (3D ${Math.round(size[0] * scale)} x ${Math.round(size[1] * scale)})`);
  console.log(`level 0 at dpr ${dpr}, at that scale: ${at.length} frames in ${seconds.toFixed(1)} s ` +
              `(${((at.length - 1) / seconds).toFixed(1)} fps), interval median ${quantile(gaps, 0.5).toFixed(1)} ms, ` +
              `p90 ${quantile(gaps, 0.9).toFixed(1)} ms`);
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
