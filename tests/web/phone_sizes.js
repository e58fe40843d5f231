// A landscape phone, 844 x 390 CSS px at a device pixel ratio of 3, held with touch: in every
// screen a player reaches, each button is at least 44 CSS px each way (a fingertip) and no
// text is under 12 CSS px.
"use strict";

const PHONE = { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const MIN_TARGET = 44, MIN_TEXT = 12;

// Each screen: the scenario lines that bring it up from the one before (played on the running
// game), then the controls are measured. A full-screen ad is closed first, as a player would.
const SCREENS = [
  ["main menu", ""],
  ["main menu settings", "call Main_Menu_Script.setting"],
  ["main menu controls screen", "press /Canvas/SettingPanel/Panel/Controls/ControlsButton"],
  ["quit dialog", "call ControlsScreen.Close\ncall Main_Menu_Script.cross\ncall Main_Menu_Script.Quit"],
  ["garage", "scene 1"],
  ["level selection", "scene 2"],
  ["level 0 with its hint, button steering", "pref level_num 0\nscene level1\ncall play_scene_code.ControlButtons"],
  ["level 0, wheel steering", "call play_scene_code.Steering"],
  ["paused", "call play_scene_code.LevelPause"],
  ["settings", "call play_scene_code.Setting"],
  ["controls screen", "press /PopupCanvas/SettingPanel/Card/ControlsButton"],
  ["controls screen, last page", "press /PopupCanvas/ControlsPanel/Card/PreviousPage"],
  ["rate us", "call ControlsScreen.Close\ncall play_scene_code.crossSetting\ncall play_scene_code.rateuson"],
  ["cleared", "call play_scene_code.rateusoff\ncall play_scene_code.LevelClear"],
  ["failed", "call play_scene_code.LevelFailed\nseconds 1.1"],  // its card comes a second on
];

// Lines of "button PATH W H" and "text PATH FONT" in canvas pixels, turned to CSS px.
const controls = (page) => page.evaluate(() => {
  const c = Module.canvas, k = c.clientWidth / c.width;
  const text = Module.ccall("ft_ui_controls", "string", [], []);
  return text.split("\n").filter((l) => l).map((l) => {
    const p = l.split(" ");
    return p[0] === "button" ? { kind: "button", path: p[1], w: +p[2] * k, h: +p[3] * k }
                             : { kind: "text", path: p[1], px: +p[2] * k };
  });
});

// `shoot(page, file)`, when given, keeps a picture of each screen to look at.
async function checkPhoneSizes(page, check, waitFrames, framesMs, shoot) {
  const problems = [];
  for (const [name, lines] of SCREENS) {
    if (lines && (await check(page, lines)) !== 0)
      throw new Error([`${name}: could not get there`, ...problems].join("\n  "));
    await waitFrames(page, 10, framesMs);
    await check(page, "press /AdOverlay/Fullscreen/Close");  // no ad up: nothing to press
    await waitFrames(page, 3, framesMs);
    const shown = await controls(page);
    if (shoot) await shoot(page, `phone_${name.replace(/\W+/g, "_")}.png`);
    if (!shown.some((c) => c.kind === "button")) problems.push(`${name}: no button shown`);
    for (const c of shown) {
      if (c.kind === "button" && (c.w < MIN_TARGET - 0.05 || c.h < MIN_TARGET - 0.05))
        problems.push(`${name}: ${c.path} is ${c.w.toFixed(1)} x ${c.h.toFixed(1)} px`);
      if (c.kind === "text" && c.px < MIN_TEXT - 0.05)
        problems.push(`${name}: ${c.path} is ${c.px.toFixed(1)} px text`);
    }
  }
  if (problems.length) throw new Error("\n  " + problems.join("\n  "));
}

module.exports = { PHONE, checkPhoneSizes };
