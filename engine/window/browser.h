// The browser's side of the device (web_browser.cpp, in the web build only): links open in a
// new tab that gets no hold on the page, shares go to the share sheet (else the clipboard),
// tilt comes from device-motion events, and each write of the store is carried on to
// IndexedDB.
#pragma once

namespace engine {

class Engine;
class Store;

// Links, shares, tilt and rumble (the phone's vibration) of `engine` go through the browser
// from now on.
void connectBrowser(Engine& engine);
// After each write of `store`, the file system's saved folder is synced to IndexedDB.
void syncStoreToBrowser(Store& store);

}  // namespace engine
