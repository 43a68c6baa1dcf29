// The web game in Debian's headless Chromium, served by qv_server: the page loads, the
// first-start popup and the main menu draw as the desktop build draws them, a season match
// starts by touches and an upward swipe kicks the ball toward the posts, a reload keeps the
// save and the server's secret (nowhere in the clear), with the server gone the installed
// game still starts and plays single-player, and a rebuilt bundle replaces the installed one;
// the page's WebSocket reaches the live relay.
// One page goes through the steps in order, as a player would.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import * as h from "./harness.mjs";

const kWidth = 360, kHeight = 640;  // CSS pixels at ratio 1: the desktop draws the same pixels
const kDpi = 160;                   // what the page reports for a touch screen at ratio 1
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), "../..");
const work = h.tempDir("qv-web-test-");
const dist = path.join(work, "dist");  // a copy of the bundle, which the last test rebuilds
let server, browser, page, secret;

before(async () => {
  fs.cpSync(process.env.QV_WEB_DIST, dist, { recursive: true });
  server = await h.startServer(process.env.QV_SERVER_BIN, dist, path.join(work, "server"));
  browser = await h.launchBrowser();
  ({ page } = await h.phonePage(browser, kWidth, kHeight, 1));
  // The server's answers, where the secret it makes for this browser comes (32 hex digits).
  page.on("response", async (r) => {
    if (!/\.php(\?|$)/.test(r.url())) return;
    const found = (await r.text().catch(() => "")).match(/(?<![0-9a-z])[0-9a-f]{32}(?![0-9a-z])/);
    if (found) secret ??= found[0];
  });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  if (process.env.QV_WEB_KEEP) console.log(`# pictures kept in ${work}`);  // for a look at a failure
  else fs.rmSync(work, { recursive: true, force: true });
});

// The desktop's frames of the same two moments, or null without a desktop build.
function desktopReference() {
  const dir = path.join(work, "desktop");
  fs.mkdirSync(dir, { recursive: true });
  return h.desktopShots(process.env.QV_DESKTOP_BIN, kWidth, kHeight, kDpi, server.url,
                        "start\nseconds 14\nshot welcome\npress Popup1\nseconds 1\nshot menu\n", dir);
}

// The menus drawn over the stadium: the ticker along the top and the menu buttons and popup
// in the middle. The stadium behind them is left out, as its camera drifts on each build's
// own clock.
// The ticker's gold and "get more" flash during the first start, so that corner is left out
// too; the buttons are compared inside their own faces, around the points the game names.
// Texts differ at their edges by the two rasterisers' rounding, hence the share allowed.
const kTicker = [[90, 0, kWidth - 90, 22]];
const kPopup = [70, 252, 220, 136];

async function menuAreas(name) {
  const areas = [...kTicker];
  for (const button of ["MainPlay", "MainEquipment", "MainTrophies"]) {
    const p = await h.pointOf(page, button);
    assert.ok(p, `${button} is on the screen`);
    areas.push([Math.round(p.x) - 30, Math.round(p.y) - 6, 60, 12]);
  }
  if (name === "welcome") areas.push(kPopup);
  return areas;
}

async function expectLikeDesktop(reference, name) {
  const shot = await page.screenshot();
  fs.writeFileSync(path.join(work, `web-${name}.png`), shot);
  if (!reference) return;
  const diff = await h.compareRgb(page, shot, fs.readFileSync(path.join(reference, `${name}.png`)),
                                  await menuAreas(name));
  assert.ok(diff.mean < 8 && diff.far < 0.1, `${name}: web and desktop differ ${JSON.stringify(diff)}`);
}

test("the page loads from qv_server and draws the first-start popup and the main menu", async () => {
  const reference = desktopReference();
  const start = Date.now();
  await page.goto(server.url);
  await h.firstFrame(page, start);
  await h.waitActive(page, "Popup", 30000);
  assert.equal(await h.query(page, "text PopupHeadText"), "text PopupHeadText WELCOME, KICKER!");
  await page.waitForTimeout(1000);
  await expectLikeDesktop(reference, "welcome");
  await h.tap(page, "Popup1");
  await h.until("the welcome popup to close", async () => !(await h.active(page, "Popup")));
  await page.waitForTimeout(1000);
  await expectLikeDesktop(reference, "menu");
});

test("a season match starts by touches and an upward swipe kicks the ball toward the posts", async () => {
  // The tutorial's first prize, then the play screen.
  await h.tap(page, "TickerGetMore");
  await h.waitActive(page, "Store");
  await h.tap(page, "StorePrize");
  await h.until("the first prize", async () => {
    const gold = await h.query(page, "text TickerCurrency");
    return gold === "text TickerCurrency 50" || gold;
  });
  await h.waitActive(page, "Play");
  await h.tap(page, "PlaySeason");
  // A season asks for the player's name first: the suggestion stands, the phone's keyboard
  // is closed with its Enter and the name taken with "Done"; the season follows (or is
  // chosen once more where the name screen leaves the player on the play screen).
  await h.waitActive(page, "Login");
  await page.keyboard.press("Enter");
  await h.until("the name taken", async () => {
    if (!(await h.active(page, "Login"))) return true;
    const done = await h.pointOf(page, "LoginSubmit");
    if (done) await h.touchAt(page, done.x, done.y);
    return "not yet";
  });
  let asked = Date.now();
  await h.until("the season's clubs", async () => {
    if ((await h.active(page, "SeasonN")) || (await h.active(page, "SeasonR"))) return true;
    if (Date.now() - asked > 5000 && (await h.pointOf(page, "PlaySeason"))) {
      asked = Date.now();
      await h.tap(page, "PlaySeason").catch(() => {});  // it may be leaving the screen already
    }
    return "not yet";
  }, 30000);
  // (A second ask of the season that came as its clubs did has picked one already.)
  if (await h.active(page, "SeasonN")) await h.tap(page, "SeasonNTeamButton6");
  await h.waitActive(page, "SeasonR");
  await h.tap(page, "SeasonRPlay");
  await h.until("the match", async () => !(await h.active(page, "SeasonR")) && (await h.position(page, "Ball")) !== null);
  await page.waitForTimeout(4500);  // the countdown
  const rest = await h.position(page, "Ball");
  await h.swipe(page, kWidth / 2, kHeight * 0.85, kWidth / 2, kHeight * 0.35);
  await h.until("the ball to fly toward the posts", async () => {
    const p = await h.position(page, "Ball");
    return p.z > rest.z + 5 || JSON.stringify(p);
  }, 5000);
});

test("a reload keeps the save", async () => {
  await h.savesSynced(page);
  await page.evaluate(() => Module.qvCredentialsWritten);
  const playerName = await h.query(page, "save PlayerName");
  assert.match(playerName, /^save PlayerName \S+$/);
  const start = Date.now();
  await page.reload();
  await h.firstFrame(page, start);
  await h.until("the saved gold", async () => (await h.query(page, "save Currency")).startsWith("save Currency 5"));
  assert.equal(await h.query(page, "save PlayerName"), playerName);
  await page.waitForTimeout(3000);
  assert.equal(await h.active(page, "Popup"), false, "no welcome for a returning player");
  // The files came back from IndexedDB and so did the server's secret, which is nowhere in
  // the clear: not in IndexedDB (the files' database or the credentials', whose key the page
  // cannot read) and not in localStorage, where nothing of the game's is.
  const files = await page.evaluate(() => FS.readdir("/files"));
  for (const f of ["faults.def", "device-id"]) assert.ok(files.includes(f), `${f} in ${files}`);
  // The browser is a device of its own to the server (the desktop's run above is another).
  const id = await page.evaluate(() => FS.readFile("/files/device-id", { encoding: "utf8" }));
  assert.match(id, /^web[0-9a-f]{32}$/);
  assert.ok(fs.readFileSync(path.join(work, "server", "requests.log"), "utf8").includes(`"device":"${id}"`));
  assert.ok(secret, "the server gave a secret");
  const holds = () => page.evaluate(
      (s) => Module.ccall("qv_credentials_holds", "number", ["string", "string"], ["Secret", s]), secret);
  assert.equal(await holds(), 1, "the secret is back after the reload");
  // Everything IndexedDB holds for the page, as text: bytes as characters, keys by whether
  // the page could read them.
  const stored = await page.evaluate(async () => {
    const done = (r) => new Promise((ok, no) => { r.onsuccess = () => ok(r.result); r.onerror = () => no(r.error); });
    const text = (v) => {
      if (v instanceof ArrayBuffer) v = new Uint8Array(v);
      if (ArrayBuffer.isView(v))
        return Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength), (c) => String.fromCharCode(c)).join("");
      if (v instanceof CryptoKey) return `[key ${v.extractable ? "extractable" : "sealed"}]`;
      if (v && typeof v === "object") return Object.values(v).map(text).join("\n");
      return String(v);
    };
    const out = [];
    for (const { name } of await indexedDB.databases()) {
      const db = await done(indexedDB.open(name));
      for (const store of db.objectStoreNames)
        out.push(`${name}/${store}\n` + (await done(db.transaction(store).objectStore(store).getAll())).map(text).join("\n"));
      db.close();
    }
    return { idb: out.join("\n"), local: localStorage.length };
  });
  assert.match(stored.idb, /^qv-credentials\/store\n/m, "the credentials' database");
  assert.match(stored.idb, /\[key sealed\]/);
  assert.doesNotMatch(stored.idb, /\[key extractable\]/);
  assert.ok(stored.idb.includes(id), "the files' database is read too");
  assert.ok(!stored.idb.includes(secret), "no secret in the clear in IndexedDB");
  assert.equal(stored.local, 0);
  // A store that does not open (here its sealed bytes damaged) is an empty one: the game
  // starts as before, its save intact, without the secret.
  await page.evaluate(async () => {
    const done = (r) => new Promise((ok, no) => { r.onsuccess = () => ok(r.result); r.onerror = () => no(r.error); });
    const db = await done(indexedDB.open("qv-credentials"));
    const sealed = await done(db.transaction("store").objectStore("store").get("secrets"));
    sealed.data[0] ^= 1;
    const tx = db.transaction("store", "readwrite");
    tx.objectStore("store").put(sealed, "secrets");
    await new Promise((ok, no) => { tx.oncomplete = ok; tx.onerror = () => no(tx.error); });
    db.close();
  });
  const damaged = Date.now();
  await page.reload();
  await h.firstFrame(page, damaged);
  await h.until("the saved gold", async () => (await h.query(page, "save Currency")).startsWith("save Currency 5"));
  assert.equal(await holds(), 0, "a damaged store opens empty");
  // The game has talked to the server by now; none of that is in the worker's cache.
  const urls = await page.evaluate(async () => {
    const out = [];
    for (const name of await caches.keys()) for (const r of await (await caches.open(name)).keys()) out.push(r.url);
    return out;
  });
  assert.ok(urls.some((u) => u.endsWith("/qv_web.wasm")), `the bundle is cached: ${urls}`);
  assert.deepEqual(urls.filter((u) => /\/System\/|\/relay|\/consent|\/health/.test(u)), []);
});

test("with the server down the installed game still starts and plays single-player", async () => {
  await server.stop();
  const start = Date.now();
  await page.reload();
  await h.firstFrame(page, start);
  // The launch's server check finds no server and offers to play offline.
  await h.waitActive(page, "PopupTwo1", 30000);
  await h.tap(page, "PopupTwo1");
  await h.waitActive(page, "Main", 30000);
  await h.tap(page, "MainPlay");
  await h.waitActive(page, "Play");
  await h.tap(page, "PlaySeason");
  await h.waitActive(page, "SeasonR");
  await h.tap(page, "SeasonRPlay");
  await h.until("the match", async () => !(await h.active(page, "SeasonR")) && (await h.position(page, "Ball")) !== null);
});

test("a rebuilt bundle replaces the installed one at the next visit", async () => {
  const cached = () => page.evaluate(async () => (await caches.keys()).filter((k) => k.startsWith("qv-")));
  const before = await cached();
  assert.equal(before.length, 1, `one cache of the game: ${before}`);
  const manifest = path.join(dist, "manifest.webmanifest");
  fs.appendFileSync(manifest, "\n");
  const stamp = spawnSync("bash", [path.join(root, "scripts", "stamp-web.sh"), dist], { encoding: "utf8" });
  assert.equal(stamp.status, 0, stamp.stderr);
  server = await h.startServer(process.env.QV_SERVER_BIN, dist, path.join(work, "server"), server.port);
  await page.reload();
  // The browser looks for a new worker at a visit; asked again here, in case its look at this
  // visit came before the page's own worker was ready.
  await page.evaluate(async () => (await navigator.serviceWorker.getRegistration())?.update().catch(() => {}));
  await h.until("the new bundle's cache alone", async () => {
    const now = await cached();
    return (now.length === 1 && now[0] !== before[0]) || JSON.stringify(now);
  }, 40000);
  const kept = await page.evaluate(async () => (await (await caches.open((await caches.keys())[0]))
                                                    .match("manifest.webmanifest")).text());
  assert.equal(kept, fs.readFileSync(manifest, "utf8"));
});

test("the browser's WebSocket reaches the relay: opened, sent, answered, closed", async () => {
  const probe = (verb, argument = "") =>
    page.evaluate(([v, a]) => Module.ccall("qv_websocket_probe", "string", ["string", "string"], [v, a]), [verb, argument]);
  assert.equal(await probe("open", `ws://127.0.0.1:${server.port}/relay`), "ok");
  assert.equal(await probe("send", "hello nobody not-the-secret"), "ok");  // queued until it opens
  let events = "";
  await h.until("the relay's refusal and its close", async () => {
    events += await probe("poll");
    return /closed/.test(events) || events;
  }, 10000);
  assert.match(events, /^opened\nmessage refused login\nclosed[^\n]*\n$/);
});
