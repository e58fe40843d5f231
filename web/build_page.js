// Finishes build/web/ once the game is linked: the page with the download's sizes, the web app
// manifest and its icons, and the service worker that keeps this build for offline play,
// named by a hash of every file it keeps (a new build is a new worker with a cache of its own).
//   node web/build_page.js OUT_DIR
"use strict";
const crypto = require("crypto");
const fs = require("fs");
const path = require("path");
const { iconPng } = require("./icon");

const src = __dirname;
const out = path.resolve(process.argv[2] || path.join(src, "../build/web"));

function writeIfChanged(file, body) {
  const full = path.join(out, file);
  if (fs.existsSync(full) && fs.readFileSync(full).equals(Buffer.from(body))) return;
  fs.writeFileSync(full, body);
}

const icons = [["icon-192.png", 192, false], ["icon-512.png", 512, false],
               ["icon-maskable-512.png", 512, true]];
for (const [file, size, maskable] of icons) {
  // Drawing takes a moment: only when the drawing code is newer than the file.
  const full = path.join(out, file);
  if (fs.existsSync(full) && fs.statSync(full).mtimeMs >= fs.statSync(path.join(src, "icon.js")).mtimeMs)
    continue;
  fs.writeFileSync(full, iconPng(size, maskable));
}
writeIfChanged("manifest.webmanifest", fs.readFileSync(path.join(src, "manifest.webmanifest")));

// What the page downloads before the game starts, so its progress bar knows the whole.
const downloads = ["farm-tractor.wasm", "farm-tractor.data"];
const sizes = Object.fromEntries(downloads.map((f) => [f, fs.statSync(path.join(out, f)).size]));
const page = fs.readFileSync(path.join(src, "index.html"), "utf8")
  .replace("@FT_DOWNLOAD_SIZES@", JSON.stringify(sizes));
writeIfChanged("index.html", page);

const kept = ["index.html", "farm-tractor.js", "farm-tractor.wasm", "farm-tractor.data",
              "manifest.webmanifest", ...icons.map((i) => i[0])];
const hash = crypto.createHash("sha256");
for (const f of kept) hash.update(f + "\0").update(fs.readFileSync(path.join(out, f)));
const build = hash.digest("hex").slice(0, 16);
const worker = fs.readFileSync(path.join(src, "sw.js"), "utf8")
  .replace("@FT_BUILD@", build)
  .replace("@FT_FILES@", JSON.stringify(kept));
writeIfChanged("sw.js", worker);
console.log(`web: page of build ${build}`);
