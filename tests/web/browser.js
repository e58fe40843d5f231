// Debian's chromium, headless with WebGL 2 on SwiftShader, driven by puppeteer-core over
// 127.0.0.1; the page's own build/web/ served by serve.js. Waits are on events, each bounded.
"use strict";
const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");
const { serve } = require("./serve");

const CHROMIUM = process.env.FT_CHROMIUM || "/usr/bin/chromium";

async function openBrowser(webDir) {
  const server = await serve(webDir, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "ft-chromium-"));
  const args = [
    "--headless=new", "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    // The network here is closed: nothing but the page's own server.
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--no-first-run", "--disable-quic", "--no-default-browser-check",
    "--autoplay-policy=no-user-gesture-required", "--window-size=1280,720",
  ];
  // Chromium refuses to run as root inside its sandbox.
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM, headless: true, args, userDataDir: profile,
    defaultViewport: { width: 1280, height: 720 }, protocolTimeout: 600000,
    dumpio: process.env.FT_DUMPIO === "1",
  });
  const close = async () => {
    await browser.close().catch(() => {});
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return { browser, base, close };
}

// A page with its console lines collected; `waitLine(re, ms)` resolves with the first line
// matching, past or future, and fails after ms.
async function openPage(browser) {
  const page = await browser.newPage();
  const lines = [];
  const waiters = [];
  const take = (text) => {
    lines.push(text);
    for (const w of waiters.slice()) {
      const m = text.match(w.re);
      if (m) {
        waiters.splice(waiters.indexOf(w), 1);
        clearTimeout(w.timer);
        w.resolve(m);
      }
    }
  };
  page.on("console", (msg) => take(msg.text()));
  page.on("pageerror", (err) => take("pageerror: " + err.message));
  page.on("error", (err) => take("page crashed: " + err.message));
  page.waitLine = (re, ms, what) => {
    for (const l of lines) {
      const m = l.match(re);
      if (m) return Promise.resolve(m);
    }
    return new Promise((resolve, reject) => {
      const w = { re, resolve };
      w.timer = setTimeout(() => {
        waiters.splice(waiters.indexOf(w), 1);
        reject(new Error(`no console line ${re} within ${ms / 1000} s (${what || ""}); last lines:\n  ` +
                         lines.slice(-15).join("\n  ")));
      }, ms);
      waiters.push(w);
    });
  };
  page.lines = lines;
  page.clearLines = () => { lines.length = 0; };
  return page;
}

// Waits until the game has run `n` more frames than it had (bounded by ms).
async function waitFrames(page, n, ms) {
  const start = await page.evaluate(() => (window.Module && Module.ftFrames) || 0);
  await page.waitForFunction((target) => window.Module && Module.ftFrames >= target,
                             { timeout: ms, polling: 100 }, start + n);
}

module.exports = { openBrowser, openPage, waitFrames };
