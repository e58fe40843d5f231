// The browser build's tests, in Debian's headless chromium over 127.0.0.1:
//   node run_tests.js [WEB_DIR]    (default: build/web of this checkout)
// Every scenario under tests/scenarios plays in the page (?script=...) and its closing
// "N passed, N failed" line is read from the console; the main menu and level 0 are drawn
// (screenshots that are not blank, kept in build/web-test/); saved progress survives a reload;
// "quit" returns to the main menu; a touch on the on-screen gas pedal moves the tractor; on an
// 844 x 390 phone every button is a fingertip's size and no text is too small to read; and
// the phone game of phone_tests.js.
"use strict";
const fs = require("fs");
const path = require("path");
const { openBrowser, openPage, waitFrames } = require("./browser");
const phoneTests = require("./phone_tests");
const { PHONE, checkPhoneSizes } = require("./phone_sizes");

const root = path.resolve(__dirname, "../..");
const webDir = path.resolve(process.argv[2] || path.join(root, "build/web"));
const shots = path.join(root, "build/web-test");
// Bounds on every wait: far past what a busy two-core machine needs, so only a real fault
// runs into them.
const START_MS = 120000, SCENARIO_MS = 300000, FRAMES_MS = 120000;

const results = [];
// FT_WEB_TESTS=REGEX runs only the tests whose names match (while working on some of them).
const only = process.env.FT_WEB_TESTS ? new RegExp(process.env.FT_WEB_TESTS) : null;
let afterEach = async () => {};
async function test(name, body) {
  if (only && !only.test(name)) return;
  const began = Date.now();
  try {
    await body();
    results.push({ name, ok: true });
    console.log(`ok    ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
  } catch (err) {
    results.push({ name, ok: false });
    console.log(`FAIL  ${name}: ${err.message}`);
  }
  await afterEach();
}

function assert(cond, what) {
  if (!cond) throw new Error(what);
}

// Plays a scenario in a fresh page; returns {passed, failed, status, lines}.
async function playScenario(browser, base, rel) {
  const page = await openPage(browser);
  try {
    // As in ctest: the engine's own scenarios play on the small scene set of tests/content.
    const content = rel.startsWith("tests/scenarios/engine/") ? "&content=tests/content" : "";
    // As in ctest: the quiet-network scenario plays as a player who asked for no ads.
    const ads = rel === "tests/scenarios/ads/quiet.scn" ? "&ads=none" : "";
    await page.goto(`${base}?script=${encodeURIComponent(rel)}&headless${content}${ads}`);
    const tally = await page.waitLine(/^(\d+) passed, (\d+) failed$/, SCENARIO_MS, rel);
    const ended = await page.waitLine(/the run ended with status (\d+)/, SCENARIO_MS, rel);
    return { passed: +tally[1], failed: +tally[2], status: +ended[1], lines: page.lines.slice() };
  } finally {
    await page.close();
  }
}

// Opens the game in play (query: the address's arguments); resolves once `frames` were shown.
// Like a game started from a phone's home screen, the tab has nothing before it in its history,
// unless `from` names a page the player came from; `prepare(page)` runs before it loads.
async function openGame(browser, base, query = "", frames = 30, viewport = {}, { from, prepare } = {}) {
  const page = await openPage(browser);
  await page.setViewport({ width: 1280, height: 720, ...viewport });
  if (prepare) await prepare(page);
  if (from) {
    await page.goto(from);
    await page.goto(base + query);
  } else {
    await page.evaluate((url) => location.replace(url), base + query);
  }
  await page.waitLine(/farm-tractor: first frame shown/, START_MS, "start " + query);
  await waitFrames(page, frames, FRAMES_MS);
  return page;
}

// Distinct colours (to 4 bits a channel) in a PNG, counted by the page itself.
async function distinctColours(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = "data:image/png;base64," + b64;
    await img.decode();
    const c = document.createElement("canvas");
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext("2d");
    g.drawImage(img, 0, 0);
    const px = g.getImageData(0, 0, c.width, c.height).data;
    const seen = new Set();
    for (let i = 0; i < px.length; i += 4 * 7)
      seen.add(((px[i] >> 4) << 8) | ((px[i + 1] >> 4) << 4) | (px[i + 2] >> 4));
    return seen.size;
  }, png.toString("base64"));
}

// Keeps a screenshot in build/web-test/; unless told otherwise, it must not be blank.
async function shot(page, file, { check = true } = {}) {
  if (check) return screenshotNotBlank(page, file);
  const png = await page.screenshot({ type: "png" });
  fs.mkdirSync(shots, { recursive: true });
  fs.writeFileSync(path.join(shots, file), png);
}

async function screenshotNotBlank(page, file) {
  const png = await page.screenshot({ type: "png" });
  fs.mkdirSync(shots, { recursive: true });
  fs.writeFileSync(path.join(shots, file), png);
  const colours = await distinctColours(page, png);
  // A cleared or single-colour canvas gives a handful; the drawn scenes give hundreds.
  assert(colours > 60, `${file}: only ${colours} distinct colours (blank or not drawn)`);
}

// The centre of a UI element in the page's CSS pixels, or null when it is not shown.
const centreOf = (page, uiPath) => page.evaluate((p) => {
  const r = Module.ccall("ft_ui_rect", "string", ["string"], [p]);
  if (!r) return null;
  const c = Module.canvas, k = c.clientWidth / c.width;
  const [x, y, w, h] = r.split(" ").map(Number);
  return { x: (x + w / 2) * k, y: (y + h / 2) * k };
}, uiPath);

async function click(page, uiPath) {
  const at = await centreOf(page, uiPath);
  assert(at, `${uiPath} is not on screen`);
  await page.mouse.click(at.x, at.y);
}

const check = (page, lines) =>
  page.evaluate((l) => Module.ccall("ft_check", "number", ["string"], [l]), lines);

async function main() {
  assert(fs.existsSync(path.join(webDir, "farm-tractor.wasm")), `no build in ${webDir}: run scripts/web`);
  const scenarios = [];
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else if (e.name.endsWith(".scn")) scenarios.push(path.relative(root, full));
    }
  };
  walk(path.join(root, "tests/scenarios"));

  const { browser, base, close } = await openBrowser(webDir);
  // A page a failed test left open would hold the game (one tab plays) from every later test.
  afterEach = async () => {
    for (const p of await browser.pages()) await p.close().catch(() => {});
  };
  try {
    for (const rel of scenarios)
      await test(`scenario ${rel}`, async () => {
        const r = await playScenario(browser, base, rel);
        const failures = r.lines.filter((l) => /^(FAIL|ERROR) /.test(l));
        assert(r.failed === 0 && r.status === 0 && r.passed > 0,
               `${r.passed} passed, ${r.failed} failed, status ${r.status}\n  ${failures.join("\n  ")}`);
      });

    await test("a failing scenario is reported as failing", async () => {
      // The page must not turn a failed check into a pass: a scenario of our own that fails.
      const r = await playScenario(browser, base, "tests/web/fails.scn");
      assert(r.failed === 1 && r.passed === 1 && r.status === 1,
             `expected 1 passed, 1 failed, status 1; got ${r.passed}, ${r.failed}, ${r.status}`);
    });

    await test("the main menu is drawn", async () => {
      const page = await openGame(browser, base);
      await screenshotNotBlank(page, "main_menu.png");
      await page.close();
    });

    await test("level 0 is drawn", async () => {
      const page = await openGame(browser, base, "?scene=level1");
      assert(await check(page, "expect pref level_num 0\nexpect scene level1") === 0,
             "level 0 of the gameplay scene is not what plays");
      await screenshotNotBlank(page, "level0.png");
      await page.close();
    });

    await test("saved progress survives a reload", async () => {
      const page = await openGame(browser, base);
      const saved = page.waitLine(/farm-tractor: progress saved/, FRAMES_MS, "the sync after a write");
      // Written as the game writes: into the store, to the file at the frame's end, then on to
      // IndexedDB.
      assert(await check(page, "pref coins 4321\npref-string ft_web_test kept") === 0, "could not set coins");
      await saved;
      page.clearLines();
      await page.reload();
      await page.waitLine(/farm-tractor: first frame shown/, START_MS, "reload");
      await waitFrames(page, 5, FRAMES_MS);
      const r = await check(page, "expect pref coins 4321\nexpect pref-string ft_web_test kept\n" +
                                  "expect text Main_Menu_Script.coins_text 4321");
      assert(r === 0, "the coins and the kept key did not come back after the reload:\n  " +
                      page.lines.filter((l) => /FAIL|ERROR/.test(l)).join("\n  "));
      await page.close();
    });

    await test("quit goes back to the main menu and the page plays on", async () => {
      const page = await openGame(browser, base);
      // Clicked with the mouse where the buttons are drawn, as a player would.
      await click(page, "/Canvas/MainCanvas/QuitButton");
      await waitFrames(page, 5, FRAMES_MS);
      assert(await check(page, "expect active Main_Menu_Script.quit_canvas true") === 0,
             "the quit dialog did not open");
      await click(page, "/Canvas/QuitCanvas/Panel/YesButton");
      await waitFrames(page, 30, FRAMES_MS);
      assert(await check(page, "expect scene MainMenu\nexpect active Main_Menu_Script.quit_canvas false") === 0,
             "after quitting the page is not back at the main menu");
      assert(!page.lines.some((l) => /the run ended/.test(l)), "the game stopped instead");
      await page.close();
    });

    await test("on an 844 x 390 phone buttons are 44 px and text 12 px at least", async () => {
      const page = await openGame(browser, base, "", 30, PHONE);
      await checkPhoneSizes(page, check, waitFrames, FRAMES_MS,
                            (p, file) => shot(p, file, { check: false }));
      await page.close();
    });

    await test("a touch on the gas pedal moves the tractor", async () => {
      const page = await openGame(browser, base, "?scene=level1", 120, { hasTouch: true, isMobile: false });
      const still = "expect position play_scene_code.cars[0] 6 0 -8 0.5";
      assert(await check(page, still) === 0, "the tractor is not standing at level 0's start");
      const rect = await centreOf(page, "/ControllerCanvas/Gas");
      assert(rect, "the gas pedal is not on screen");
      await page.touchscreen.touchStart(rect.x, rect.y);
      await waitFrames(page, 120, FRAMES_MS);
      await page.touchscreen.touchEnd();
      assert(await check(page, still) === 1, "the tractor did not move while the pedal was held");
      await page.close();
    });

    await phoneTests({ test, assert, openGame, openPage, check, shot, waitFrames, browser, base, webDir,
                       START_MS, FRAMES_MS });
  } finally {
    await close();
  }
  const failed = results.filter((r) => !r.ok).length;
  console.log(`${results.length - failed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((err) => {
  console.log(`FAIL  ${err.stack || err.message}`);
  process.exit(1);
});
