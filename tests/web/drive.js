// A driver for the browser tests: plays level 0 the way a phone's player does, through one
// kind of input only, into the page as chromium's own input (touches through the DevTools
// input domain, tilt through its motion sensors, which the page gets as devicemotion events).
// It reads where the tractor is (ft_pose) and steers at the level's route a little ahead, so
// the level is cleared only if the game takes that input: steering that does nothing leaves
// the tractor going straight past the harvester shed and the gate.
"use strict";

const CAR = "play_scene_code.cars[0]";
const pose = (page, sel) => page.evaluate((s) => {
  const r = Module.ccall("ft_pose", "string", ["string"], [s]);
  if (!r) return null;
  const [x, y, z, heading] = r.split(" ").map(Number);
  return { x, y, z, heading };
}, sel);

// Where a UI element is, in the page's CSS pixels (null when it is not shown).
const rectOf = (page, uiPath) => page.evaluate((p) => {
  const r = Module.ccall("ft_ui_rect", "string", ["string"], [p]);
  if (!r) return null;
  const c = Module.canvas, k = c.clientWidth / c.width;
  const [x, y, w, h] = r.split(" ").map((v) => Number(v) * k);
  return { x, y, w, h, cx: x + w / 2, cy: y + h / 2 };
}, uiPath);

// Fingers on the screen: set() takes every finger that should be down now (id -> {x, y}) and
// puts new fingers down, moves the others and lifts the rest, one touch each, as chromium
// gets them from a touch screen.
class Fingers {
  constructor(page) {
    this.page = page;
    this.down = new Map();  // id -> { handle, x, y }
  }
  async set(wanted) {
    for (const [id, f] of [...this.down])
      if (!wanted.has(id)) {
        await f.handle.end();
        this.down.delete(id);
      }
    for (const [id, p] of wanted) {
      const f = this.down.get(id);
      if (!f) this.down.set(id, { handle: await this.page.touchscreen.touchStart(p.x, p.y), ...p });
      else if (Math.round(f.x) !== Math.round(p.x) || Math.round(f.y) !== Math.round(p.y)) {
        await f.handle.move(p.x, p.y);
        Object.assign(f, p);
      }
    }
  }
  async tap(p) {
    const h = await this.page.touchscreen.touchStart(p.x, p.y);
    await h.end();
  }
}

const G = 9.80665;
// The phone's accelerometer for a tilt of `deg` to the right of the screen as shown, lying
// nearly flat, held in landscape with its top to the left (screen.orientation.angle 90): the
// screen's right edge down puts gravity along the device's -y, which the sensor reads as +y.
async function tiltTo(cdp, deg) {
  const a = (deg * Math.PI) / 180;
  await cdp.send("Emulation.setSensorOverrideReadings",
                 { type: "accelerometer", reading: { xyz: { x: 0, y: G * Math.sin(a), z: G * Math.cos(a) } } });
}
async function useMotionSensors(cdp) {
  for (const type of ["accelerometer", "linear-acceleration", "gyroscope"])
    await cdp.send("Emulation.setSensorOverrideEnabled", { enabled: true, type });
  for (const type of ["linear-acceleration", "gyroscope"])
    await cdp.send("Emulation.setSensorOverrideReadings", { type, reading: { xyz: { x: 0, y: 0, z: 0 } } });
  await tiltTo(cdp, 0);
}

// How each mode turns "steer this much" (-1 left .. 1 right) into the player's input. A finger
// works the pedals as the driver says (tilt only steers): d.pedal is "gas", "brake" or none;
// each pedal has a finger of its own, since a control keeps the finger that went down on it.
const pedal = (d) => new Map(d.pedal ? [[d.pedal === "gas" ? 1 : 4, d[d.pedal]]] : []);
const steering = {
  // A finger on the left or right button, or on neither (a button keeps the finger that went
  // down on it, so going from one to the other is lifting one finger and putting down another).
  buttons: async (d, s) => {
    const f = pedal(d);
    if (s > 0.12) f.set(3, d.right);
    else if (s < -0.12) f.set(2, d.left);
    await d.fingers.set(f);
  },
  // Finger 2 grabs the wheel at its top, drags it round to the angle wanted, and lets go when
  // the road runs straight (the wheel comes back to centre by itself).
  wheel: async (d, s) => {
    const f = pedal(d);
    const w = d.wheel;
    const want = s * 150;
    if (!w.held && Math.abs(s) > 0.1) {
      w.held = true;
      w.at = 0;
    } else if (w.held && Math.abs(s) < 0.1 && Math.abs(w.at) < 30) {
      w.held = false;
    }
    if (w.held) {
      // A finger moves a stretch at a time, as a real one does (less than half a turn, so
      // the wheel can tell which way it went).
      w.at += Math.max(-80, Math.min(80, want - w.at));
      const a = (w.at * Math.PI) / 180;
      f.set(2, { x: w.cx + Math.sin(a) * w.r, y: w.cy - Math.cos(a) * w.r });
    }
    await d.fingers.set(f);
  },
  // The phone tilted to the side, 3 degrees (the dead zone) to 45 (full lock), in whole
  // degrees. A held game plays on only once the page has had the new reading: the sensor
  // reports at its own pace, not the game's.
  tilt: async (d, s) => {
    await d.fingers.set(pedal(d));
    const deg = s === 0 ? 0 : Math.sign(s) * Math.round(3 + Math.abs(s) * 40);
    if (deg === d.tilt) return;
    d.tilt = deg;
    const seen = d.held ? await d.page.evaluate(() => window.ftMotions) : 0;
    await tiltTo(d.cdp, deg);
    if (d.held) await d.page.waitForFunction((n) => window.ftMotions >= n + 2, { polling: "raf", timeout: 60000 }, seen);
  },
};

const flat = (a, b) => Math.hypot(b.x - a.x, b.z - a.z);

// The point `ahead` metres along the route from the next waypoint on.
function aimPoint(route, next, at, ahead) {
  let p = route[next];
  let left = ahead - flat(at, p);
  for (let i = next + 1; left > 0 && i < route.length; ++i) {
    const q = route[i], seg = flat(p, q);
    if (seg >= left) return { x: p.x + ((q.x - p.x) * left) / seg, z: p.z + ((q.z - p.z) * left) / seg };
    left -= seg;
    p = q;
  }
  return p;
}

// What the driver goes by, read in one call: the frame, the outcome cards, the tractor. With
// `to` the game first plays on to frame `to` and is held there (Module.ftHoldAt) until the
// next call: on a page opened with ?steady-frames a drive then plays the same frames with the
// same input on a busy machine as on a quiet one.
const look = (page, to, more = 0) => page.evaluate(async (to, more, car) => {
  if (more) to = Module.ftFrames + more;
  if (to !== null) {
    Module.ftHoldAt = to;
    if (Module.ftFrames < to)
      await new Promise((resolve) => {
        Module.ftOnFrame = () => {
          if (Module.ftFrames < to) return;
          Module.ftOnFrame = null;
          resolve();
        };
      });
  }
  const shown = (p) => !!Module.ccall("ft_ui_rect", "string", ["string"], [p]);
  const [x, y, z, heading] = Module.ccall("ft_pose", "string", ["string"], [car]).split(" ").map(Number);
  return { frames: Module.ftFrames, cleared: shown("/GameInCanvas/LevelClearPanel"),
           failed: shown("/OutcomeCanvas/LevelFailedPanel"), at: { x, y, z, heading } };
}, to, more, CAR);

// Lets a held game play `n` frames more and hold again.
const playFrames = (page, n) => look(page, null, n);

// Holds the game at its first frame, from before the page's own script runs: a drive is then
// the same from the page's load on (the page plays on by playFrames and the driver's steps).
const holdFromTheStart = (page) => page.evaluateOnNewDocument(() => {
  let m;
  Object.defineProperty(window, "Module", {
    configurable: true,
    get: () => m,
    set: (v) => {
      m = v;
      if (m && m.ftHoldAt === undefined) m.ftHoldAt = 1;
    },
  });
});

const text = (page, uiPath) => page.evaluate((p) => Module.ccall("ft_text", "string", ["string"], [p]), uiPath);

// A held game decides every this many frames.
const FRAMES_A_STEP = 1;

// Drives level 0 (already set up, its hint read) with `mode` until it is cleared or failed or
// `maxFrames` frames have gone. `held`: the game waits for each of the driver's steps (see
// look); else it runs free and the driver looks every 30 ms (a bench's drive, timed as played).
// Returns { outcome: "cleared", "failed" or "out of time", frames, report }; the report says
// where the drive went and, when it was not cleared, how it ended.
async function driveLevel0(page, cdp, mode, maxFrames, { held = false } = {}) {
  const route = [];
  for (let i = 0; ; ++i) {
    const p = await pose(page, `/Levels/Level0/Route/WP${String(i).padStart(2, "0")}`);
    if (!p) break;
    route.push(p);
  }
  if (route.length < 2) throw new Error("level 0 has no route to follow");
  const d = { page, cdp, held, fingers: new Fingers(page), wheel: { held: false, at: 0 } };
  if (mode === "tilt" && held)
    await page.evaluate(() => {
      window.ftMotions = 0;
      addEventListener("devicemotion", () => { ++window.ftMotions; });
    });
  const parts = {};
  for (const [k, p] of Object.entries({ left: "SteerLeft", right: "SteerRight", wheel: "Wheel" }))
    parts[k] = await rectOf(page, `/ControllerCanvas/${p}`);
  for (const [k, p] of Object.entries({ gas: "Gas", brake: "Brake" })) {
    const r = await rectOf(page, `/ControllerCanvas/${p}`);
    if (!r) throw new Error(`the ${k} pedal is not on screen`);
    d[k] = { x: r.cx, y: r.cy };
  }
  if (mode === "buttons") {
    if (!parts.left || !parts.right) throw new Error("the steering buttons are not on screen");
    d.left = { x: parts.left.cx, y: parts.left.cy };
    d.right = { x: parts.right.cx, y: parts.right.cy };
  }
  if (mode === "wheel") {
    if (!parts.wheel) throw new Error("the steering wheel is not on screen");
    Object.assign(d.wheel, { cx: parts.wheel.cx, cy: parts.wheel.cy, r: parts.wheel.w * 0.38 });
  }
  const startFrame = await page.evaluate(() => Module.ftFrames);
  const began = Date.now();
  let next = 0;
  const track = [];  // where the tractor was, a frame at a time
  const trail = [];  // every twentieth frame of it, with what the driver did there
  let reverseUntil = -1;
  let shown = await look(page, held ? startFrame : null);
  const ended = async (outcome) => {
    const frames = shown.frames - startFrame;
    let report = `${trail.length} points of the drive (frame: x z, heading, next waypoint, pedal, steer):\n  ` +
                 trail.slice(-12).map((t) => t.point).join("\n  ");
    if (outcome !== "cleared")
      report += `\n  at the end: ${shown.at.x.toFixed(1)} ${shown.at.z.toFixed(1)}, waypoint ${next} of ` +
                `${route.length}, the clock at ${await text(page, "/HUD/TimerPanel/RemainingTime")}` +
                (outcome === "failed" ? `, the card says "${await text(page, "/OutcomeCanvas/LevelFailedPanel/Card/Why")}"` : "");
    return { outcome, frames, report };
  };
  try {
    for (;;) {
      if (shown.cleared) return await ended("cleared");
      if (shown.failed) return await ended("failed");
      if (shown.frames - startFrame > maxFrames) return await ended("out of time");
      const at = shown.at;
      // Passed: near it, or behind us on the way to the one after it.
      while (next < route.length - 1) {
        const w = route[next], prev = route[Math.max(next - 1, 0)];
        const behind = next > 0 && (w.x - prev.x) * (at.x - w.x) + (w.z - prev.z) * (at.z - w.z) > 0;
        if (flat(at, w) > 4 && !behind) break;
        ++next;
      }
      const aim = aimPoint(route, next, at, 5);
      let err = (Math.atan2(aim.x - at.x, aim.z - at.z) * 180) / Math.PI - at.heading;
      err = ((err + 540) % 360) - 180;  // + to the right
      let steer = Math.max(-1, Math.min(1, err / 25));
      // Off the gas into a sharp bend; stuck against something, back off the other way.
      if (!track.length || track[track.length - 1].frame !== shown.frames) track.push({ frame: shown.frames, ...at });
      const old = track.find((p) => p.frame >= shown.frames - 20);
      if (shown.frames < reverseUntil) {
        d.pedal = "brake";
        steer = -d.reverseSteer;
      } else if (old && shown.frames - old.frame >= 15 && flat(old, at) < 0.5 && shown.frames - startFrame > 30) {
        reverseUntil = shown.frames + 15;
        d.reverseSteer = steer;
        track.length = 0;
      } else {
        // Coasting slows a sharp bend down; below a walking pace there is nothing left to
        // coast on, and a tractor turns round a waypoint beside it only under power.
        const slow = !old || shown.frames - old.frame < 10 || flat(old, at) / (shown.frames - old.frame) < 2 / 60;
        d.pedal = Math.abs(err) < 35 || slow ? "gas" : null;
      }
      const frame = shown.frames - startFrame;
      if (!trail.length || frame - trail[trail.length - 1].frame >= 20) {
        const point = `${frame}: ${at.x.toFixed(1)} ${at.z.toFixed(1)}, ${at.heading.toFixed(0)}, ${next}, ` +
                      `${d.pedal || "off"}, ${steer.toFixed(2)}`;
        trail.push({ frame, point });
        // FT_DRIVE_LOG=1: the drive as it goes, not only how it ended.
        if (process.env.FT_DRIVE_LOG)
          console.log(`  drive ${mode} (${((Date.now() - began) / 1000).toFixed(1)} s): frame ${point}`);
      }
      await steering[mode](d, steer);
      if (!held) await new Promise((r) => setTimeout(r, 30));
      shown = await look(page, held ? shown.frames + FRAMES_A_STEP : null);
    }
  } finally {
    await d.fingers.set(new Map());
    if (mode === "tilt") await tiltTo(cdp, 0);
    if (held) await page.evaluate(() => { Module.ftHoldAt = undefined; }).catch(() => {});
  }
}

module.exports = { driveLevel0, Fingers, useMotionSensors, rectOf, pose, playFrames, holdFromTheStart };
