// The web game's figures in Debian's headless Chromium, served by qv_server on loopback:
//   frames per second of a season match at a phone's 390 x 844 CSS pixels, device pixel
//   ratio 3 (1170 x 2532 drawn), software rendering (SwiftShader), median of 3 matches;
//   the bundle's size compressed (gzip -9, what the server sends precompressed);
//   time from the page's request to its first frame and to the main menu, a first visit
//   and a returning one (the service worker's cache), median of 3 each.
// Usage: node bench/web/bench.mjs QV_SERVER_BIN DIST [SECONDS]   (bash bench/web/run.sh)
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import * as h from "../../tests/web/harness.mjs";

const [serverBin, dist, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 8);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const work = h.tempDir("qv-web-bench-");

function bundleBytes() {
  let raw = 0, packed = 0;
  for (const f of fs.readdirSync(dist)) {
    if (/\.(gz|br)$/.test(f) || f.startsWith(".")) continue;
    const body = fs.readFileSync(path.join(dist, f));
    raw += body.length;
    packed += /\.png$/.test(f) ? body.length : zlib.gzipSync(body, { level: 9 }).length;
  }
  return { raw, packed };
}

// A returning player's way into a season match: the play screen, the season, its match.
async function startSeasonMatch(page) {
  await h.waitActive(page, "Main", 30000);
  await h.tap(page, "MainPlay");
  await h.tap(page, "PlaySeason");
  await h.waitActive(page, "SeasonR");
  await h.tap(page, "SeasonRPlay");
  await h.until("the match", async () => !(await h.active(page, "SeasonR")) && (await h.position(page, "Ball")) !== null);
}

// A first start taken to a chosen club, so that later visits go straight to the season.
async function firstVisit(page) {
  await h.waitActive(page, "Popup", 30000);
  await h.tap(page, "Popup1");
  await h.tap(page, "TickerGetMore");
  await h.tap(page, "StorePrize");
  await h.until("the first prize", async () => (await h.query(page, "text TickerCurrency")) === "text TickerCurrency 50");
  await h.tap(page, "PlaySeason");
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
  await h.savesSynced(page);
}

async function timedLoad(page, url, reload) {
  const start = Date.now();
  if (reload) await page.reload();
  else await page.goto(url);
  const frame = await h.firstFrame(page, start);
  await h.waitActive(page, reload ? "Main" : "Popup", 30000);
  return { frame, menu: Date.now() - start };
}

const server = await h.startServer(serverBin, dist, path.join(work, "server"));
const browser = await h.launchBrowser();
try {
  const first = [], back = [], fps = [];
  for (let i = 0; i < 3; ++i) {  // first visits: each a fresh browser profile
    const { context, page } = await h.phonePage(browser, 390, 844, 3);
    first.push(await timedLoad(page, server.url, false));
    await context.close();
  }
  const { page } = await h.phonePage(browser, 390, 844, 3);
  await timedLoad(page, server.url, false);
  await firstVisit(page);
  for (let i = 0; i < 3; ++i) {
    back.push(await timedLoad(page, server.url, true));
    await startSeasonMatch(page);
    await page.waitForTimeout(1000);
    const f0 = await page.evaluate(() => Module._qv_frames_drawn()), t0 = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const f1 = await page.evaluate(() => Module._qv_frames_drawn()), t1 = Date.now();
    fps.push((f1 - f0) / ((t1 - t0) / 1000));
  }
  const size = bundleBytes();
  const ms = (runs, k) => median(runs.map((r) => r[k]));
  console.log(`season match at 390 x 844 CSS px, ratio 3, software: ${median(fps).toFixed(1)} frames/s ` +
              `(runs ${fps.map((f) => f.toFixed(1)).join(", ")})`);
  console.log(`bundle: ${(size.packed / 1e6).toFixed(2)} MB compressed (gzip -9), ${(size.raw / 1e6).toFixed(2)} MB raw`);
  console.log(`first visit: first frame ${ms(first, "frame")} ms, first-start popup ${ms(first, "menu")} ms`);
  console.log(`returning (service worker): first frame ${ms(back, "frame")} ms, main menu ${ms(back, "menu")} ms`);
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(work, { recursive: true, force: true });
}
