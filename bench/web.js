// The browser half of bench/web: times window.tovix.list and window.tovix.add on the page
// opened from the file system, in Chromium and in Firefox, and prints each against the native
// figures it is given (microseconds of one whole run).
//
//   node bench/web.js PAGE IMAGE SOUND NATIVE_LIST_US NATIVE_ADD_US
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [page, imagePath, soundPath, listUs, addUs] = process.argv.slice(2);
const runs = Number(process.env.RUNS || 21);
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'tovix-bench-'));
const chromiumArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${fs.mkdtempSync(path.join(scratch, 'chromium-'))}`];
if (process.getuid && process.getuid() === 0) chromiumArgs.push('--no-sandbox');
const browsers = [
  ['chromium', () => puppeteer.launch({ browser: 'chrome', executablePath: '/usr/bin/chromium', headless: true, args: chromiumArgs })],
  ['firefox', () => puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
    userDataDir: fs.mkdtempSync(path.join(scratch, 'firefox-')) })],
];

// In the page: the median of `runs` batches, each of enough calls to last some 50 ms, so that a
// coarse clock of the browser still counts them; microseconds per call.
function timeCalls(imageText, soundText, runs) {
  const decode = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
  const image = decode(imageText);
  const sound = decode(soundText);
  const calls = {
    list: () => window.tovix.list(image),
    add: () => {
      const { outcome } = window.tovix.add(image, [{ name: 'noise.wav', bytes: sound }]);
      if (!outcome.success) throw new Error(outcome.message);
    },
  };
  const result = {};
  for (const [name, call] of Object.entries(calls)) {
    for (let i = 0; i < 3; ++i) call();
    let batch = 1;
    for (let start = performance.now(); performance.now() - start < 50; ++batch) call();
    const each = [];
    for (let r = 0; r < runs; ++r) {
      const start = performance.now();
      for (let i = 0; i < batch; ++i) call();
      each.push(((performance.now() - start) * 1000) / batch);
    }
    each.sort((a, b) => a - b);
    result[name] = each[Math.floor(each.length / 2)];
  }
  return result;
}

async function main() {
  const image = fs.readFileSync(imagePath).toString('base64');
  const sound = fs.readFileSync(soundPath).toString('base64');
  console.log(`native_list_us: ${listUs} (target none)`);
  console.log(`native_add_us: ${addUs} (target none)`);
  for (const [name, launch] of browsers) {
    const browser = await launch();
    const tab = await browser.newPage();
    await tab.goto(`file://${path.resolve(page)}`);
    await tab.waitForFunction(() => window.tovix);
    const times = await tab.evaluate(timeCalls, image, sound, runs);
    await browser.close();
    for (const [job, native] of [['list', Number(listUs)], ['add', Number(addUs)]]) {
      console.log(`${name}_${job}_us: ${times[job].toFixed(0)} (target none)`);
      console.log(`${name}_${job}_vs_native: ${(times[job] / native).toFixed(2)} (target 3)`);
    }
  }
  fs.rmSync(scratch, { recursive: true, force: true });
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
