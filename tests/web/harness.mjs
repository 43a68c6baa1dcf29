// What the browser tests and the benchmark share: qv_server serving the built game from a
// private data folder on a free loopback port, Debian's Chromium through playwright-core,
// the game's own answers (Module.ccall("qv_query")), touches through the DevTools protocol,
// and a comparison of two pictures by their RGB in the page itself.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const kFlags = ["--disable-gpu", "--disable-background-networking", "--disable-component-update",
                       "--disable-sync", "--no-first-run"];

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function findChromium() {
  if (process.env.QV_CHROMIUM) return process.env.QV_CHROMIUM;
  for (const name of ["chromium", "chromium-browser"]) {
    const found = spawnSync("sh", ["-c", `command -v ${name}`], { encoding: "utf8" }).stdout.trim();
    if (found) return found;
  }
  throw new Error("no chromium on PATH (apt-get install chromium, or set QV_CHROMIUM)");
}

// qv_server on 127.0.0.1 with the bundle at "/"; stop() ends it (SIGTERM, then SIGKILL).
export async function startServer(serverBin, webRoot, data, port = 0) {
  fs.mkdirSync(data, { recursive: true });
  const portFile = path.join(data, "port");
  fs.rmSync(portFile, { force: true });
  const child = spawn(serverBin, ["--listen", `127.0.0.1:${port}`, "--data", data, "--port-file", portFile,
                                  "--log", path.join(data, "requests.log"), "--web-root", webRoot,
                                  "--rate-address", "0", "--rate-device", "0"],
                      { stdio: ["ignore", "ignore", "inherit"] });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  for (let i = 0; i < 500; ++i) {
    const text = fs.existsSync(portFile) ? fs.readFileSync(portFile, "utf8").trim() : "";
    if (/^\d+$/.test(text)) {
      return {
        port: Number(text),
        url: `http://127.0.0.1:${text}/`,
        async stop() {
          if (child.exitCode !== null || child.signalCode !== null) return;
          child.kill("SIGTERM");
          const timer = setTimeout(() => child.kill("SIGKILL"), 10000);
          await exited;
          clearTimeout(timer);
        },
      };
    }
    await new Promise((r) => setTimeout(r, 20));
  }
  child.kill("SIGKILL");
  throw new Error("qv_server did not start");
}

export async function launchBrowser(extraArgs = []) {
  return chromium.launch({ executablePath: findChromium(), headless: true, args: [...kFlags, ...extraArgs] });
}

// A phone-like page: touch, the given CSS size and pixel ratio.
export async function phonePage(browser, width, height, ratio) {
  const context = await browser.newContext({
    viewport: { width, height }, deviceScaleFactor: ratio, hasTouch: true, isMobile: true,
  });
  const page = await context.newPage();
  page.qvLog = [];
  page.on("console", (m) => page.qvLog.push(m.text()));
  page.on("pageerror", (e) => page.qvLog.push("pageerror: " + e.message));
  return { context, page };
}

// Waits for the game's first drawn frame; answers the milliseconds since `since`.
export async function firstFrame(page, since, timeout = 30000) {
  await page.waitForFunction(() => {
    try { return Module._qv_frames_drawn() > 0; } catch (e) { return false; }
  }, null, { timeout, polling: 10 });
  return Date.now() - since;
}

export async function query(page, line) {
  return page.evaluate((l) => Module.ccall("qv_query", "string", ["string"], [l]), line);
}

export async function active(page, name) {
  return (await query(page, `active ${name}`)) === `active ${name} true`;
}

// Polls a condition on the page's game until it holds (real time: the game runs on the
// browser's clock); fails with what it last saw.
export async function until(what, check, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await check();
    if (last === true) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

export async function waitActive(page, name, timeoutMs = 20000) {
  await until(`${name} active`, () => active(page, name), timeoutMs);
}

// Where a finger would touch the named widget, in CSS pixels; null when it is not on screen.
export async function pointOf(page, name) {
  const answer = await query(page, `point ${name}`);
  const m = /^point \S+ (-?[\d.]+) (-?[\d.]+)$/.exec(answer);
  return m ? { x: Number(m[1]), y: Number(m[2]) } : null;
}

// A finger put down and lifted on the named widget, through the DevTools protocol.
// The widget is first awaited at rest, as screens slide in.
export async function tap(page, name) {
  let at = null;
  await until(`${name} at rest on the screen`, async () => {
    const before = await pointOf(page, name);
    await page.waitForTimeout(120);
    at = await pointOf(page, name);
    return (at !== null && before !== null && at.x === before.x && at.y === before.y) || JSON.stringify(at);
  });
  await touchAt(page, at.x, at.y);
}

// A finger put down and lifted at a point of the page (CSS pixels).
export async function touchAt(page, x, y) {
  const cdp = await touchSession(page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
  await page.waitForTimeout(80);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  await page.waitForTimeout(150);
}

// One finger from (x1, y1) to (x2, y2) in `steps` moves a frame apart, then lifted.
export async function swipe(page, x1, y1, x2, y2, steps = 8) {
  const cdp = await touchSession(page);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x: x1, y: y1, id: 1 }] });
  for (let i = 1; i <= steps; ++i) {
    await page.waitForTimeout(17);
    const x = x1 + ((x2 - x1) * i) / steps, y = y1 + ((y2 - y1) * i) / steps;
    await cdp.send("Input.dispatchTouchEvent", { type: "touchMove", touchPoints: [{ x, y, id: 1 }] });
  }
  await page.waitForTimeout(17);
  await cdp.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

async function touchSession(page) {
  if (!page.qvTouch) page.qvTouch = await page.context().newCDPSession(page);
  return page.qvTouch;
}

export async function position(page, name) {
  const m = /^position \S+ (\S+) (\S+) (\S+)$/.exec(await query(page, `position ${name}`));
  return m ? { x: Number(m[1]), y: Number(m[2]), z: Number(m[3]) } : null;
}

// The save store is on IndexedDB once the last sync the game asked for has ended.
export async function savesSynced(page, atLeast = 1) {
  await page.waitForFunction((n) => Module.qvSyncsDone >= n && !Module.qvSyncing && !Module.qvSyncAgain, atLeast,
                             { timeout: 20000, polling: 50 });
}

// How two PNG pictures of one size differ inside the rectangles `rects` ([x, y, w, h] in
// pixels; the whole picture when none): the mean absolute RGB difference (0 to 255) and the
// share of pixels whose largest channel differs by more than `near`. Decoded in the page.
export async function compareRgb(page, pngA, pngB, rects = null, near = 48) {
  return page.evaluate(async ([a, b, rects, near]) => {
    const load = async (base64) => {
      const img = new Image();
      img.src = "data:image/png;base64," + base64;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width, c.height = img.height;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, px: g.getImageData(0, 0, img.width, img.height).data };
    };
    const A = await load(a), B = await load(b);
    if (A.w !== B.w || A.h !== B.h) return { sizeA: [A.w, A.h], sizeB: [B.w, B.h], mean: 255, far: 1 };
    let sum = 0, far = 0, n = 0;
    for (const [x0, y0, w, h] of rects || [[0, 0, A.w, A.h]]) {
      for (let y = Math.max(0, y0); y < Math.min(A.h, y0 + h); ++y) {
        for (let x = Math.max(0, x0); x < Math.min(A.w, x0 + w); ++x) {
          const i = 4 * (y * A.w + x);
          let worst = 0;
          for (let k = 0; k < 3; ++k) {
            const d = Math.abs(A.px[i + k] - B.px[i + k]);
            sum += d;
            worst = Math.max(worst, d);
          }
          if (worst > near) ++far;
          ++n;
        }
      }
    }
    return { mean: sum / (3 * n), far: far / n, pixels: n };
  }, [pngA.toString("base64"), pngB.toString("base64"), rects, near]);
}

// The desktop build's frames of the same moments, at the same size (qv_desktop's script mode,
// offscreen); null without a desktop build.
export function desktopShots(desktopBin, width, height, dpi, serverUrl, script, dir) {
  if (!desktopBin || !fs.existsSync(desktopBin)) return null;
  const scriptFile = path.join(dir, "shots.txt");
  fs.writeFileSync(scriptFile, `screen ${width} ${height} ${dpi}\n${script}`);
  const run = spawnSync(desktopBin, ["--script", scriptFile, "--shots", dir, "--data-dir", path.join(dir, "files"),
                                "--server", serverUrl.replace(/\/$/, "")], {
    encoding: "utf8", timeout: 120000,
    env: { ...process.env, SDL_VIDEODRIVER: "offscreen", SDL_AUDIODRIVER: "dummy" },
  });
  if (run.status !== 0) throw new Error(`qv_desktop failed: ${run.stdout}${run.stderr}`);
  return dir;
}
