// The browser tests of the game as a phone game: level 0 driven to a clear by touch (buttons,
// wheel) and by tilt on an emulated phone, pause and resume by touch, a splash vibrates the
// phone, a hidden page and a
// phone held upright pause the level, the back button goes through the game, two tabs never
// both play, the page installs and starts offline and takes a new build, and loading shows
// its bytes (or says what the browser lacks).
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const { serve } = require("./serve");
const { driveLevel0, Fingers, useMotionSensors, rectOf, pose, playFrames, holdFromTheStart } = require("./drive");

// A phone in landscape: 844 x 390 CSS pixels at three device pixels each, touch only.
const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true, isLandscape: true };
const UPRIGHT = { ...PHONE, width: 390, height: 844, isLandscape: false };
// Far more frames than level 0 can last before its own clock fails it.
const DRIVE_FRAMES = 20000;

module.exports = async function phoneTests(t) {
  const { test, assert, openGame, check, base, browser, START_MS, FRAMES_MS, waitFrames, shot } = t;

  const failures = (page) => page.lines.filter((l) => /FAIL|ERROR/.test(l)).join("\n  ");
  async function expectAll(page, lines, what) {
    page.clearLines();
    assert(await check(page, lines) === 0, `${what}:\n  ${failures(page)}`);
  }

  // Level 0 on the phone in a steering mode, its hint read by a tap on "Go!". Held: every
  // frame is a thirtieth of a second and the game plays only the frames the test lets it
  // (frames(n)), from its first on, so a drive plays the same on a busy machine as on a
  // quiet one.
  async function level0(mode, { held = false } = {}) {
    let cdp;
    // The phone's motion sensors are there from the start, as on a phone (a page that finds
    // none when it starts listening gets no motion at all).
    const prepare = async (page) => {
      cdp = await page.createCDPSession();
      if (mode === "Accelerometer") await useMotionSensors(cdp);
      if (held) await holdFromTheStart(page);
    };
    const query = "?scene=level1&ads=none" + (held ? "&steady-frames&fps=30" : "");
    const page = await openGame(browser, base, query, 0, PHONE, { prepare });
    const frames = (n) => (held ? playFrames(page, n) : waitFrames(page, n, FRAMES_MS));
    await frames(10);
    await expectAll(page, `expect scene level1\nexpect pref level_num 0\ncall play_scene_code.${mode}`,
                    "level 0 is not what plays");
    const fingers = new Fingers(page);
    const go = await rectOf(page, "/Hints/harvesterattach/OK");
    assert(go, "level 0's hint is not on screen");
    await fingers.tap({ x: go.cx, y: go.cy });
    await frames(3);
    await expectAll(page, "expect active /Hints/harvesterattach false", "a tap on Go! did not close the hint");
    return { page, cdp, fingers, frames };
  }

  const drives = [
    { name: "the on-screen buttons", op: "ControlButtons", mode: "buttons" },
    { name: "the on-screen wheel, a second finger on the gas", op: "Steering", mode: "wheel" },
    { name: "tilt (devicemotion), the gas pedal held", op: "Accelerometer", mode: "tilt" },
  ];
  for (const d of drives)
    await test(`level 0 is cleared on a phone with ${d.name}`, async () => {
      const { page, cdp, fingers, frames: play } = await level0(d.op, { held: true });
      if (d.mode === "buttons") {
        // Pause and resume by touch on the way.
        const pause = await rectOf(page, "/HUD/PauseButton");
        assert(pause, "the pause button is not on screen");
        await fingers.tap({ x: pause.cx, y: pause.cy });
        await play(3);
        await expectAll(page, "expect active play_scene_code.PausePanel true\nexpect timescale 0",
                        "a tap on the pause button did not pause");
        const resume = await rectOf(page, "/GameInCanvas/PausePanel/Card/ResumeButton");
        assert(resume, "the resume button is not on screen");
        await fingers.tap({ x: resume.cx, y: resume.cy });
        await play(3);
        await expectAll(page, "expect active play_scene_code.PausePanel false\nexpect timescale 1",
                        "a tap on resume did not play on");
      }
      const { outcome, frames, report } = await driveLevel0(page, cdp, d.mode, DRIVE_FRAMES, { held: true });
      await shot(page, `level0_${d.mode}_end.png`);
      assert(outcome === "cleared", `level 0 ${outcome} after ${frames} frames; ${report}`);
      await page.close();
    });

  await test("a splash into the water vibrates the phone", async () => {
    const prepare = (page) => page.evaluateOnNewDocument(() => {
      window.ftVibrations = [];
      navigator.vibrate = (ms) => { window.ftVibrations.push(ms); return true; };
    });
    const page = await openGame(browser, base, "?scene=level1&ads=none", 10, PHONE, { prepare });
    // Level 3's ditch, put beside level 0 and reached as the physics reports a contact with it.
    await expectAll(page, "activate /Levels/Level3\n" +
                          "contact /Levels/Level3/DitchSurface play_scene_code.cars[0]\n" +
                          "expect active play_scene_code.LevelFailedPanel true", "the splash did not fail the level");
    const v = await page.evaluate(() => window.ftVibrations);
    assert(v.length === 1 && v[0] > 100, "the phone's vibrations: " + JSON.stringify(v));
    await page.close();
  });

  await test("a hidden page pauses the level, stops the sound and comes back paused", async () => {
    const { page } = await level0("ControlButtons");
    await waitFrames(page, 10, FRAMES_MS);
    await expectAll(page, "expect timescale 1\nexpect active play_scene_code.PausePanel false", "the level is not running");
    const other = await browser.newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.hidden, { timeout: FRAMES_MS });
    const sound = () => page.evaluate(() => Module.SDL2 && Module.SDL2.audioContext ? Module.SDL2.audioContext.state : "none");
    await page.waitForFunction(() => !(Module.SDL2 && Module.SDL2.audioContext) ||
                               Module.SDL2.audioContext.state === "suspended", { timeout: FRAMES_MS });
    assert(await sound() === "suspended", `the sound is ${await sound()} while the page is hidden`);
    await other.close();
    await page.bringToFront();
    await page.waitForFunction(() => !document.hidden, { timeout: FRAMES_MS });
    const at = await pose(page, "play_scene_code.cars[0]");
    await waitFrames(page, 30, FRAMES_MS);
    await expectAll(page, "expect active play_scene_code.PausePanel true\nexpect timescale 0\n" +
                          `expect position play_scene_code.cars[0] ${at.x} ${at.y} ${at.z} 0.05`,
                    "back on the page, the level is not paused where it was");
    await page.waitForFunction(() => Module.SDL2.audioContext.state === "running", { timeout: FRAMES_MS });
    await page.close();
  });

  await test("held upright, a phone shows the turn-sideways hint over a paused level", async () => {
    const { page } = await level0("ControlButtons");
    const hint = () => page.evaluate(() => getComputedStyle(document.getElementById("rotate")).display);
    assert(await hint() === "none", "the hint shows in landscape");
    await page.setViewport(UPRIGHT);
    await waitFrames(page, 10, FRAMES_MS);
    assert(await hint() !== "none", "no hint in portrait");
    await expectAll(page, "expect active play_scene_code.PausePanel true\nexpect timescale 0",
                    "in portrait the level runs on under the hint");
    await shot(page, "portrait.png", { check: false });
    await page.setViewport(PHONE);
    await waitFrames(page, 10, FRAMES_MS);
    assert(await hint() === "none", "the hint stays in landscape");
    await expectAll(page, "expect active play_scene_code.PausePanel true", "turned back, the pause panel is not shown");
    await shot(page, "landscape_paused.png");
    await page.close();
  });

  await test("the back button goes back in a level instead of leaving the page", async () => {
    const { page } = await level0("ControlButtons");  // its tap on Go! is the player's first
    await page.evaluate(() => { window.ftSamePage = true; });
    for (const [what, lines] of [["did not pause", "expect active play_scene_code.PausePanel true\nexpect timescale 0"],
                                 ["did not resume", "expect active play_scene_code.PausePanel false\nexpect timescale 1"]]) {
      await page.goBack({ timeout: FRAMES_MS });
      await waitFrames(page, 3, FRAMES_MS);
      assert(await page.evaluate(() => window.ftSamePage === true), "back left the page");
      await expectAll(page, lines, "back " + what);
    }
    await page.close();
  });

  await test("from the main menu, back asks to quit, and quitting leaves for the page before", async () => {
    const page = await openGame(browser, base, "?ads=none", 10, PHONE, { from: "data:text/html,before" });
    const fingers = new Fingers(page);
    await page.keyboard.press("Shift");  // the player's first key: the back button is the game's now
    await page.evaluate(() => { window.ftSamePage = true; });
    await page.goBack({ timeout: FRAMES_MS });
    await waitFrames(page, 3, FRAMES_MS);
    assert(await page.evaluate(() => window.ftSamePage === true), "back left the page at once");
    await expectAll(page, "expect active Main_Menu_Script.quit_canvas true", "back at the main menu did not ask to quit");
    const yes = await rectOf(page, "/Canvas/QuitCanvas/Panel/YesButton");
    assert(yes, "the quit dialog's YES is not on screen");
    await fingers.tap({ x: yes.cx, y: yes.cy });
    await page.waitForFunction(() => location.protocol === "data:", { timeout: FRAMES_MS });
    await page.close();
  });

  await test("a second tab waits while the first plays, then plays on its progress", async () => {
    const first = await openGame(browser, base);
    let second;
    try {
      let saved = first.waitLine(/progress saved/, FRAMES_MS, "the first tab's save");
      await expectAll(first, "pref coins 2468", "could not set coins");
      await saved;
      second = await t.openPage(browser);
      await second.setViewport({ width: 1280, height: 720 });
      await second.goto(base);
      await second.waitLine(/open in another tab/, START_MS, "the second tab");
      await first.bringToFront();
      await waitFrames(first, 30, FRAMES_MS);
      assert(!second.lines.some((l) => /first frame shown/.test(l)), "the second tab plays beside the first");
      assert(await second.evaluate(() => !document.getElementById("elsewhere").hidden),
             "the second tab does not say the game is open elsewhere");
      await first.close();
      await second.bringToFront();
      await second.waitLine(/first frame shown/, START_MS, "the second tab once the first closed");
      await waitFrames(second, 5, FRAMES_MS);
      await expectAll(second, "expect pref coins 2468", "the second tab did not get the first tab's progress");
      saved = second.waitLine(/progress saved/, FRAMES_MS, "the second tab's save");
      await expectAll(second, "pref coins 1357", "could not set coins");
      await saved;
      second.clearLines();
      await second.reload();
      await second.waitLine(/first frame shown/, START_MS, "reload");
      await waitFrames(second, 5, FRAMES_MS);
      await expectAll(second, "expect pref coins 1357", "the second tab's save did not last");
    } finally {
      // An open tab would hold the game from every test after this one.
      await first.close().catch(() => {});
      if (second) await second.close().catch(() => {});
    }
  });

  await test("the page installs as an app: manifest, icons, theme colour", async () => {
    const page = await openGame(browser, base, "", 5);
    const cdp = await page.createCDPSession();
    const { installabilityErrors } = await cdp.send("Page.getInstallabilityErrors");
    assert(installabilityErrors.length === 0, "not installable: " + JSON.stringify(installabilityErrors));
    const manifest = await page.evaluate(async () => {
      const m = await (await fetch(document.querySelector("link[rel=manifest]").href)).json();
      for (const icon of m.icons) {
        const img = new Image();
        img.src = icon.src;
        await img.decode();
        icon.drawn = `${img.naturalWidth}x${img.naturalHeight}`;
      }
      return m;
    });
    const want = { name: "Farm Tractor", display: "fullscreen", orientation: "landscape", theme_color: "#2f7d32" };
    for (const [k, v] of Object.entries(want)) assert(manifest[k] === v, `manifest ${k} is ${manifest[k]}, not ${v}`);
    for (const size of ["192x192", "512x512"])
      assert(manifest.icons.some((i) => i.sizes === size && i.drawn === size), `no ${size} icon`);
    await page.close();
  });

  await test("after one visit the game starts offline, and the next build is taken on the next visit", async () => {
    // A server of its own (another origin, another worker) on a copy of the build that
    // this test can take away and change.
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ft-web-offline-"));
    fs.cpSync(t.webDir, dir, { recursive: true });
    let server = await serve(dir, 0);
    const port = server.address().port;
    const origin = `http://127.0.0.1:${port}/`;
    const stop = () => new Promise((r) => { server.closeAllConnections(); server.close(r); });
    const cached = (page) => page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      const keys = await caches.keys();
      const n = await Promise.all(keys.map(async (k) => (await (await caches.open(k)).keys()).length));
      return { keys, n, controlled: !!navigator.serviceWorker.controller };
    });
    const page = await openGame(browser, origin, "", 5);
    try {
      await page.waitForFunction(async () => {
        const keys = await caches.keys();
        return keys.length === 1 && (await (await caches.open(keys[0])).keys()).length >= 8;
      }, { timeout: FRAMES_MS, polling: 200 }).catch(async (e) => {
        throw new Error(`the build was not kept: ${JSON.stringify(await cached(page))} (${e.message})`);
      });
      const first = await cached(page);
      await stop();
      page.clearLines();
      await page.reload();
      await page.waitLine(/first frame shown/, START_MS, "the offline start");
      await waitFrames(page, 10, FRAMES_MS);
      await expectAll(page, "expect scene MainMenu", "offline, the main menu is not what plays");
      assert(await page.evaluate(() => fetch("/not-kept.txt").then(() => "online", () => "offline")) === "offline",
             "the server is still there: not an offline start");
      await shot(page, "offline_main_menu.png");

      // The next build: its page says so, and its worker has another name.
      const marker = "<!-- ft-test: the next build -->";
      fs.writeFileSync(path.join(dir, "index.html"),
                       fs.readFileSync(path.join(dir, "index.html"), "utf8").replace("</body>", marker + "</body>"));
      const sw = fs.readFileSync(path.join(dir, "sw.js"), "utf8");
      fs.writeFileSync(path.join(dir, "sw.js"), sw.replace(/const BUILD = "([^"]+)"/, 'const BUILD = "next-$1"'));
      server = await serve(dir, port);
      page.clearLines();
      await page.reload();  // this visit finds the next build and keeps it ready
      await page.waitLine(/first frame shown/, START_MS, "the visit that finds the next build");
      assert(!(await page.content()).includes("ft-test"), "the next build replaced a page already running");
      await page.waitForFunction(async () => !!(await navigator.serviceWorker.getRegistration()).waiting,
                                 { timeout: FRAMES_MS, polling: 200 }).catch((e) => {
        throw new Error("the next build's worker was not installed: " + e.message);
      });
      page.clearLines();
      await page.reload();  // the next visit is the next build, whole
      await page.waitForFunction(() => document.documentElement.outerHTML.includes("ft-test") &&
                                 window.Module && Module.ftFrames > 5, { timeout: START_MS, polling: 200 });
      const next = await cached(page);
      assert(next.keys.length === 1 && next.keys[0] !== first.keys[0] && next.keys[0].includes("next-"),
             `the caches after the new build: ${next.keys.join(", ")} (first ${first.keys.join(", ")})`);
      await page.close();
    } finally {
      await stop().catch(() => {});
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  await test("loading shows the download's bytes on a bar", async () => {
    const page = await t.openPage(browser);
    await page.setBypassServiceWorker(true);
    const cdp = await page.createCDPSession();
    // About 3 MB a second: the download takes a couple of seconds to watch.
    await cdp.send("Network.emulateNetworkConditions",
                   { offline: false, latency: 20, downloadThroughput: 3e6, uploadThroughput: 1e6 });
    await page.evaluateOnNewDocument(() => {
      window.ftShown = [];
      new MutationObserver(() => {
        const b = document.getElementById("bytes"), f = document.getElementById("fill");
        const last = window.ftShown[window.ftShown.length - 1];
        if (b && b.textContent && (last?.text !== b.textContent || last?.width !== f.style.width))
          window.ftShown.push({ text: b.textContent, width: f.style.width });
      }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    });
    await page.goto(base);
    await page.waitLine(/first frame shown/, START_MS, "the throttled load");
    const shown = await page.evaluate(() => window.ftShown);
    const mb = shown.map((s) => s.text.match(/^([\d.]+) of ([\d.]+) MB$/)).filter(Boolean);
    assert(mb.length >= 4, "too few steps of progress: " + JSON.stringify(shown));
    const total = Number(mb[0][2]);
    assert(total > 1 && mb.every((m) => Number(m[2]) === total), "the whole changed: " + JSON.stringify(shown));
    for (let i = 1; i < mb.length; ++i) assert(Number(mb[i][1]) >= Number(mb[i - 1][1]), "progress went back");
    assert(Number(mb[mb.length - 1][1]) === total && /^100(\.0)?%$/.test(shown[shown.length - 1].width),
           "the bar did not reach the whole: " + JSON.stringify(shown.slice(-2)));
    await page.close();
  });

  const lacking = [
    { what: "WebGL 2", hide: () => { const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === "webgl2" ? null : get.call(this, kind, ...rest);
      }; } },
    { what: "WebAssembly", hide: () => { delete window.WebAssembly; } },
  ];
  for (const l of lacking)
    await test(`a browser with no ${l.what} is told so`, async () => {
      const page = await t.openPage(browser);
      await page.evaluateOnNewDocument(l.hide);
      const asked = [];
      page.on("request", (r) => asked.push(r.url()));
      await page.goto(base);
      await page.waitLine(/this browser has no/, START_MS, "the message");
      const text = await page.evaluate(() => {
        const u = document.getElementById("unsupported");
        return u.hidden ? "" : u.textContent;
      });
      assert(text.includes(`no ${l.what}`), `the page says: "${text}"`);
      assert(!asked.some((u) => /farm-tractor\.(js|wasm)/.test(u)), "the game was loaded all the same");
      await page.close();
    });
};
