// The browser suite: the page of one file (build-web/tovix.html) in headless Chromium and
// Firefox, opened from the file system and from a loopback http server, against the native tool
// on the same files. Prints one line a test and last `N passed, M failed`; a failed test leaves
// a screenshot of the page in build-web/test-failures/.
//
//   node tests/web/run.js PAGE NATIVE_TOVIX
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { execFileSync } = require('child_process');
const puppeteer = require('puppeteer-core');
const { readZip } = require('./zip-reader');

const [pagePath, nativeTool] = process.argv.slice(2).map((p) => path.resolve(p));
const data = path.join(__dirname, '..', 'data');
const failures = path.join(path.dirname(pagePath), 'test-failures');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tovix-web-'));
fs.rmSync(failures, { recursive: true, force: true });

// ---- files and the native tool's answers ----

function unpacked(name) {
  const file = path.join(work, name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  if (!fs.existsSync(file)) fs.writeFileSync(file, zlib.gunzipSync(fs.readFileSync(path.join(data, `${name}.gz`))));
  return file;
}
const images = fs.readdirSync(data).filter((n) => /\.(img|hfe)\.gz$/.test(n)).map((n) => n.replace(/\.gz$/, '')).sort();
// The PC disks among them (a FAT floppy of an Akai size, an HFE of a PC disk) must be refused.
const pcDisks = images.filter((n) => n.startsWith('pc_'));
const fixtures = images.filter((n) => !n.startsWith('pc_'));
// The hard disks and CDs, and the volumes of each the jobs reach by --volume.
const disks = fs.readdirSync(path.join(data, 'hd')).filter((n) => /\.img\.gz$/.test(n)).map((n) => `hd/${n.replace(/\.gz$/, '')}`).sort();

// The native tool run in a folder of its own holding `files` ({name: bytes or path}).
function native(args, files = {}) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  for (const [name, from] of Object.entries(files)) {
    fs.writeFileSync(path.join(dir, name), typeof from === 'string' ? fs.readFileSync(from) : from);
  }
  let out = '';
  try {
    out = execFileSync(nativeTool, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'], maxBuffer: 64 * 1048576 }).toString();
  } catch (error) {
    out = error.stdout.toString();
  }
  return { dir, json: out.trim().startsWith('{') ? JSON.parse(out) : null, read: (name) => fs.readFileSync(path.join(dir, name)) };
}

// What the suite adds, and the name each file goes in by.
const sounds = [
  { name: 'sine440.wav', from: path.join(data, 'sine440.wav') },
  { name: 'noise.wav', from: path.join(data, 'noise.wav') },
  { name: 'src_stereo.wav', from: path.join(data, 'src_stereo.wav') },
  { name: 'tone.flac', from: path.join(data, 'sine440.flac') },
];
function volumesOf(name) {
  const base = path.basename(name);
  const { disk } = native(['--json', '-i', base], { [base]: unpacked(name) }).json;
  return disk.partitions.flatMap((p) => p.volumes.filter((v) => v.readable).map((v) => `${p.letter}/${v.name}`));
}
// The native WAV of every sample of a fixture (of its volume `volume` on a disk), and of every
// pair as one stereo file, made once.
const wavsOf = new Map();
function nativeWavs(name, volume) {
  const key = `${name}|${volume || ''}`;
  if (!wavsOf.has(key)) {
    const file = unpacked(name);
    const base = path.basename(name);
    const where = volume ? ['--volume', volume] : [];
    const listed = native(['--json', '-i', base, ...where], { [base]: file }).json.volume;
    const wavs = [];
    for (const f of listed.files.filter((x) => x.type === 'S')) {
      for (const stereo of f.sample && f.sample.partner ? [false, true] : [false]) {
        const run = native([...(stereo ? ['--stereo'] : []), '-i', base, ...where, f.name, 'out.wav'], { [base]: file });
        wavs.push({ sample: f.name, stereo, bytes: run.read('out.wav') });
        fs.rmSync(run.dir, { recursive: true });
      }
    }
    wavsOf.set(key, wavs);
  }
  return wavsOf.get(key);
}
const soundFiles = Object.fromEntries(sounds.map((s) => [s.name, s.from]));
const junk = Buffer.from('this is no sound file at all\n');
const read = (file) => fs.readFileSync(file);

// A 16-bit PCM WAV of `channels` channels of silence.
function silentWav(channels, frames = 100) {
  const data = frames * channels * 2;
  const wav = Buffer.alloc(44 + data);
  wav.write('RIFF', 0);
  wav.writeUInt32LE(36 + data, 4);
  wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(channels, 22);
  wav.writeUInt32LE(44100, 24);
  wav.writeUInt32LE(44100 * channels * 2, 28);
  wav.writeUInt16LE(channels * 2, 32);
  wav.writeUInt16LE(16, 34);
  wav.write('data', 36);
  wav.writeUInt32LE(data, 40);
  return wav;
}

// s1000_hd_3samples with NOISE's chain cut: block 12 marked free, so NOISE does not read.
function damagedImage() {
  const image = Buffer.from(read(unpacked('s1000_hd_3samples.img')));
  image[0x600 + 2 * 12] = 0;
  image[0x600 + 2 * 12 + 1] = 0;
  return image;
}

const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// ---- the page ----

const chromiumArgs = ['--headless', '--enable-blink-features=ForceEagerMeasureMemory', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) chromiumArgs.push('--no-sandbox');  // root gets no sandbox
const browsers = [
  { name: 'chromium', launch: () => puppeteer.launch({ browser: 'chrome', executablePath: '/usr/bin/chromium', headless: true,
    args: [...chromiumArgs, `--user-data-dir=${fs.mkdtempSync(path.join(work, 'chromium-'))}`] }) },
  { name: 'firefox', launch: () => puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
    userDataDir: fs.mkdtempSync(path.join(work, 'firefox-')),
    extraPrefsFirefox: { 'network.dns.disableIPv6': true, 'browser.download.start_downloads_in_tmp_dir': true } }) },
];

// Serves the page alone on loopback; every other path is 404.
function serve() {
  return new Promise((resolve) => {
    const server = http.createServer((request, response) => {
      if (request.url === '/tovix.html') {
        // Isolated across origins, so that the page may measure its own memory.
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cross-Origin-Opener-Policy': 'same-origin',
          'Cross-Origin-Embedder-Policy': 'require-corp' });
        response.end(fs.readFileSync(pagePath));
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Downloads the page makes (a link to a blob clicked), kept as base64 in window.__downloads; one
// of 64 MB or more as its size and the SHA-256 of each of its pieces of `digestPiece` bytes, read
// a piece at a time, as the page's memory could not take it whole twice.
const digestPiece = 16 * 1048576;
const catchDownloads = (piece) => {
  window.__downloads = [];
  const click = HTMLAnchorElement.prototype.click;
  const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
  HTMLAnchorElement.prototype.click = function () {
    if (!this.download || !this.href.startsWith('blob:')) return click.call(this);
    const entry = { name: this.download, data: null };
    window.__downloads.push(entry);
    fetch(this.href).then((r) => r.blob()).then(async (blob) => {
      if (blob.size >= 64 * 1048576) {
        const digests = [];
        for (let at = 0; at < blob.size; at += piece) {
          digests.push(hex(await crypto.subtle.digest('SHA-256', await blob.slice(at, at + piece).arrayBuffer())));
        }
        entry.digests = digests;
        entry.size = blob.size;
        entry.data = '';
        return;
      }
      const bytes = new Uint8Array(await blob.arrayBuffer());
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      entry.data = btoa(text);
    });
  };
};
// What catchDownloads keeps of a large download, of a file here.
function digestsOf(file) {
  const digests = [];
  const fd = fs.openSync(file, 'r');
  const buffer = Buffer.alloc(digestPiece);
  for (let at = 0; ; at += digestPiece) {
    const got = fs.readSync(fd, buffer, 0, digestPiece, at);
    if (got === 0) break;
    digests.push(require('crypto').createHash('sha256').update(buffer.subarray(0, got)).digest('hex'));
  }
  fs.closeSync(fd);
  return { size: fs.statSync(file).size, digests };
}

// The module held back until window.__releaseTool() is called: the page as a slow connection
// or a slow computer shows it while the module starts.
const holdModule = () => {
  let held;
  const gate = new Promise((resolve) => { window.__releaseTool = resolve; });
  Object.defineProperty(window, 'createTovixModule', {
    configurable: true,
    get: () => held,
    set: (make) => { held = (...args) => gate.then(() => make(...args)); },
  });
};

// The answers of the page's workers held back while window.__holdAnswers is set (the news of
// their progress still comes): a job as a slow computer shows it, under way until stopped.
const holdWorkerAnswers = () => {
  const Real = window.Worker;
  window.Worker = class extends Real {
    set onmessage(handler) {
      super.onmessage = (event) => {
        if (window.__holdAnswers && event.data && event.data.progress === undefined) return;
        handler(event);
      };
    }

    get onmessage() { return super.onmessage; }
  };
};

class Session {
  constructor(page, url) {
    this.page = page;
    this.url = url;
    this.asked = [];
  }

  async open({ held = false } = {}) {
    if (held) await this.page.evaluateOnNewDocument(holdModule);
    await this.page.goto(this.url);
    if (!held) await this.page.waitForSelector('body[data-ready]');
    this.seq = await this.outcomeSeq();
  }

  outcomeSeq() { return this.page.$eval('#outcome', (e) => Number(e.dataset.seq || 0)); }

  // Waits for the page's next outcome and answers it: code, the text shown. A question the page
  // asks on the way takes the next of `answers` ({choice, value, all}); the questions are kept
  // in this.asked, and one that finds no answer left fails the test.
  async nextOutcome(answers = []) {
    const left = [...answers];
    this.asked = [];
    for (;;) {
      const state = await (await this.page.waitForFunction((seq) => {
        if (document.getElementById('ask').open) return 'ask';
        return Number(document.getElementById('outcome').dataset.seq || 0) > seq ? 'done' : false;
      }, {}, this.seq)).jsonValue();
      if (state === 'done') break;
      const question = await this.page.$eval('#ask', (e) => e.innerText);
      this.asked.push(question);
      expect(left.length > 0, `a question no one expected: ${question}`);
      await this.accessible(`the question "${question.split('\n')[0]}"`);
      const answer = left.shift();
      await this.page.evaluate((a) => {
        if (a.value !== undefined) document.getElementById('ask-input').value = a.value;
        if (a.all) document.getElementById('ask-all').checked = true;
      }, answer);
      await this.page.click(`#ask-choices button[data-choice="${answer.choice}"]`);
    }
    expect(left.length === 0, `${left.length} answer(s) left: the page asked ${this.asked.length} question(s)`);
    this.seq = await this.outcomeSeq();
    return this.page.$eval('#outcome', (e) => ({ code: e.dataset.code, text: e.innerText, bad: e.classList.contains('bad') }));
  }

  async chooseImage(file, answers) {
    const input = await this.page.$('#image-input');
    await input.uploadFile(file);
    return this.nextOutcome(answers);
  }

  async chooseSounds(files, answers) {
    const input = await this.page.$('#sound-input');
    await input.uploadFile(...files);
    return this.nextOutcome(answers);
  }

  async click(selector, answers) {
    await this.page.click(selector);
    return this.nextOutcome(answers);
  }

  // Files dropped on the element `id` (a zone, or beside them), as a drag from the desktop drops them.
  async drop(id, files, answers) {
    await this.dropOnly(id, files);
    return this.nextOutcome(answers);
  }

  // The drop alone, not waiting for what the page makes of it.
  async dropOnly(id, files) {
    const encoded = files.map((f) => ({ name: f.name, data: Buffer.from(f.bytes).toString('base64') }));
    await this.page.evaluate((zoneId, list) => {
      const transfer = new DataTransfer();
      for (const f of list) transfer.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
      const zone = document.getElementById(zoneId);
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, id, encoded);
  }

  dropSounds(files, answers) { return this.drop('sound-drop', files, answers); }

  // Clicks and answers the file the page then downloads.
  async download(selector, answers) {
    const count = await this.page.evaluate(() => window.__downloads.length);
    await this.page.click(selector);
    await this.nextOutcome(answers);
    return this.downloaded(count);
  }

  // The download number `n` of the page, once its bytes are there.
  async downloaded(n) {
    await this.page.waitForFunction((k) => window.__downloads.length > k && window.__downloads[k].data !== null, {}, n);
    const entry = await this.page.evaluate((k) => window.__downloads[k], n);
    if (entry.digests) return { name: entry.name, size: entry.size, digests: entry.digests };
    return { name: entry.name, bytes: Buffer.from(entry.data, 'base64') };
  }

  downloads() { return this.page.evaluate(() => window.__downloads.length); }

  // The image as the page holds it now, downloaded in its own format.
  async image() {
    const hfe = await this.page.evaluate(() => document.getElementById('save-state').textContent.includes('.hfe'));
    return (await this.download(hfe ? '#save-hfe' : '#save-img', [])).bytes;
  }

  // The names of the files the table lists.
  listed() { return this.page.$$eval('#listing tbody tr[data-slot] td.name:not([data-label="Pair"])', (c) => c.map((e) => e.textContent)); }

  // axe-core over the page as it is: no violation of any rule.
  async accessible(state) {
    if (!(await this.page.evaluate(() => Boolean(window.axe)))) await this.page.addScriptTag({ content: axeSource });
    const found = await this.page.evaluate(async () => {
      const result = await window.axe.run(document, { resultTypes: ['violations'] });
      return result.violations.map((v) => `${v.id} (${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')})`);
    });
    expect(found.length === 0, `accessibility in ${state}: ${found.join('; ')}`);
  }

  // Whether the element is to be seen: laid out, and not hidden.
  visible(selector) {
    return this.page.$eval(selector, (e) => e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden');
  }

  // A call of window.tovix on the page, bytes in and out as base64.
  async api(name, ...args) {
    return this.page.evaluate(async (name, encodedArgs) => {
      const decode = (v) => (v && v.__bytes !== undefined ? Uint8Array.from(atob(v.__bytes), (c) => c.charCodeAt(0))
        : Array.isArray(v) ? v.map(decode) : v && typeof v === 'object' ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, decode(x)])) : v);
      const encode = (v) => {
        if (v instanceof Uint8Array) {
          let text = '';
          for (let i = 0; i < v.length; i += 0x8000) text += String.fromCharCode(...v.subarray(i, i + 0x8000));
          return { __bytes: btoa(text) };
        }
        if (Array.isArray(v)) return v.map(encode);
        if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, encode(x)]));
        return v;
      };
      try {
        return { value: encode(window.tovix[name](...decode(encodedArgs))) };
      } catch (error) {
        return { thrown: error.outcome || { code: 'page', message: String(error) } };
      }
    }, name, encodeArg(args)).then(decodeResult);
  }
}

function encodeArg(v) {
  if (Buffer.isBuffer(v) || v instanceof Uint8Array) return { __bytes: Buffer.from(v).toString('base64') };
  if (Array.isArray(v)) return v.map(encodeArg);
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, encodeArg(x)]));
  return v;
}
function decodeResult(v) {
  if (v && v.__bytes !== undefined) return Buffer.from(v.__bytes, 'base64');
  if (Array.isArray(v)) return v.map(decodeResult);
  if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, decodeResult(x)]));
  return v;
}

// ---- checks ----

function expect(condition, what) {
  if (!condition) throw new Error(what);
}
function sameBytes(got, wanted, what) {
  expect(Buffer.compare(Buffer.from(got), Buffer.from(wanted)) === 0,
    `${what}: ${got.length} bytes differ from the native tool's ${wanted.length}`);
}
function sameJson(got, wanted, what) {
  const a = JSON.stringify(got);
  const b = JSON.stringify(wanted);
  expect(a === b, `${what}:\n  page:   ${a.slice(0, 300)}\n  native: ${b.slice(0, 300)}`);
}

// The contrast ratio of two CSS colours "rgb(r, g, b)", as WCAG reckons it.
function contrast(one, two) {
  const luminance = (css) => {
    const [r, g, b] = css.match(/[\d.]+/g).slice(0, 3).map((v) => {
      const c = Number(v) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [light, dark] = [luminance(one), luminance(two)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

const button = (label) => `#listing button[aria-label="${label}"]`;
const gz = (name) => path.join(data, `${name}.gz`);
const stem = (name) => name.replace(/\.(img|hfe)$/, '');
// The native image after `args` run on it, and its JSON outcome.
function nativeAfter(name, args, files = {}) {
  const base = path.basename(name);
  const run = native(['--json', '-i', base, ...args], { [base]: unpacked(name), ...files });
  return { bytes: run.read(base), outcome: run.json.outcome };
}
// The status line and the element `selector`: both within the window, and near each other.
async function seenNear(s, selector, what) {
  const place = await s.page.evaluate((sel) => {
    const box = document.getElementById('outcome').getBoundingClientRect();
    const near = document.querySelector(sel).getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, height: window.innerHeight, gap: Math.max(box.top - near.bottom, near.top - box.bottom) };
  }, selector);
  expect(place.top >= -1 && place.bottom <= place.height + 1, `${what}: the message is out of view (${place.top}-${place.bottom} of ${place.height})`);
  expect(place.gap < 120, `${what}: the message is ${Math.round(place.gap)} px away from the action`);
}

// A hard disk of 640 MB, made once by the bench's disk maker (nine partitions of 512 MB of S3000
// volumes, the last, I/BENCH ADD, empty) and grown with space past its partitions, as a drive
// partitioned short of its end; never kept.
let largeHd = null;
function bigHd() {
  if (!largeHd) {
    largeHd = path.join(work, 'large-hd.img');
    execFileSync(path.join(path.dirname(nativeTool), 'tovix-bench-disk'), ['hard-disk', largeHd], { stdio: 'ignore' });
    fs.truncateSync(largeHd, 640 * 1048576);
  }
  return largeHd;
}

// Tab pressed from the top of the page until the focus comes round again: every control to be
// seen must be reached, each control reached must be seen, and each shows a ring of 2 px or more
// and of 3:1 or more against what it stands on. Gives the controls missed, those not seen and
// the rings that fall short.
async function tabThrough(s) {
  // The focus on the body itself, so that the first Tab goes to the first control; a stop of
  // the suite's own after the last, where the walk ends (a Tab out of the page would leave the
  // page without the focus, which no click gives back to a headless Firefox).
  await s.page.evaluate(() => {
    const end = document.createElement('span');
    end.id = 'walk-end';
    end.tabIndex = 0;
    document.body.append(end);
    document.body.tabIndex = -1;
    document.body.focus();
    document.body.removeAttribute('tabindex');
    window.__reached = new Set([end]);
  });
  const rings = [];
  for (let step = 0; step < 300; ++step) {
    await s.page.keyboard.press('Tab');
    const focused = await s.page.evaluate(() => {
      const e = document.activeElement;
      if (!e || e === document.body || window.__reached.has(e)) return null;
      window.__reached.add(e);
      const style = getComputedStyle(e);
      let behind = 'rgb(253, 253, 251)';
      for (let p = e.parentElement; p; p = p.parentElement) {
        const colour = getComputedStyle(p).backgroundColor;
        if (colour !== 'transparent' && !/rgba\(.*, 0\)$/.test(colour)) {
          behind = colour;
          break;
        }
      }
      // Seen: the middle of the control is the control, not clipped away or covered.
      const box = e.getBoundingClientRect();
      const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
      return { what: e.id || e.getAttribute('aria-label') || e.textContent.trim().slice(0, 40), style: style.outlineStyle,
        width: parseFloat(style.outlineWidth), colour: style.outlineColor, behind, seen: Boolean(hit) && (hit === e || e.contains(hit)) };
    });
    if (!focused) break;
    rings.push(focused);
  }
  const missed = await s.page.evaluate(() => {
    document.getElementById('walk-end').remove();
    return [...document.querySelectorAll('a[href], button, input, select, textarea, summary')]
      .filter((e) => !e.disabled && e.getClientRects().length > 0 && getComputedStyle(e).visibility !== 'hidden' && !window.__reached.has(e))
      .map((e) => e.id || e.getAttribute('aria-label') || e.textContent.trim().slice(0, 40));
  });
  const faint = rings.filter((r) => r.style === 'none' || !(r.width >= 2) || contrast(r.colour, r.behind) < 3)
    .map((r) => `${r.what} (${r.style} ${r.width}px ${r.colour} on ${r.behind})`);
  const unseen = rings.filter((r) => !r.seen).map((r) => r.what);
  return { missed, faint, unseen, reached: rings.length };
}

// A CD image of 650 MB, made once by the bench's disk maker beside the native tool and never
// kept: nine partitions of CD3000 volumes of some 138 samples each.
let largeCd = null;
function bigCd() {
  if (!largeCd) {
    largeCd = path.join(work, 'large-cd.img');
    execFileSync(path.join(path.dirname(nativeTool), 'tovix-bench-disk'), ['cd', largeCd], { stdio: 'ignore' });
  }
  return largeCd;
}
const largeVolume = 'B/BENCH B2';

// The memory of the page with a large image open, as the browser gives it, in bytes. Both
// browsers: `worker`, the memory of the module in a worker after a listing and an export of the
// image, read through the calls themselves. Chromium, after a collection of the garbage of the
// page and its workers: `process`, the private memory of the largest of the renderer processes
// the DevTools protocol names (the page and its worker live in one; the figure leaves out the
// browser's shared libraries, some 110 MB of a blank page's resident size), and `page`, the
// page's own measure (performance.measureUserAgentSpecificMemory), which it gives only when
// isolated across origins: from http, not from file://. Firefox gives a page neither (no
// DevTools protocol, and no such measure).
async function pageMemory(s, file) {
  const figures = {};
  figures.worker = await inLargeImage(s, file, async (large, volume) => {
    const listed = await large.list({ volume });
    await large.exportWav(listed.files[0].name, { volume });
    return large.heapBytes();
  }, largeVolume);
  return { ...figures, ...(await browserMemory(s)) };
}

// What `job(large, arg)` answers in the page, `large` being `file` opened through
// tovix.openLarge, closed after the job.
async function inLargeImage(s, file, job, arg) {
  await s.page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.id = 'large-probe';
    input.hidden = true;
    document.body.append(input);
  });
  await (await s.page.$('#large-probe')).uploadFile(file);
  return s.page.evaluate(async (source, given) => {
    const probe = document.getElementById('large-probe');
    const large = window.tovix.openLarge(probe.files[0]);
    try {
      return await new Function(`return (${source});`)()(large, given);
    } finally {
      large.close();
      probe.remove();
    }
  }, job.toString(), arg);
}

// The figures of Chromium alone, as pageMemory tells them: {process, page} ({} in Firefox).
async function browserMemory(s) {
  const figures = {};
  if (!/chrom/i.test(await s.page.browser().version())) return figures;
  const pageSession = await s.page.createCDPSession();
  await pageSession.send('HeapProfiler.collectGarbage');
  await pageSession.detach();
  for (const worker of s.page.workers()) await worker.client.send('HeapProfiler.collectGarbage');
  const session = await s.page.browser().target().createCDPSession();
  const { processInfo } = await session.send('SystemInfo.getProcessInfo');
  await session.detach();
  figures.process = Math.max(...processInfo.filter((p) => p.type === 'renderer').map((p) => {
    const rollup = fs.readFileSync(`/proc/${p.id}/smaps_rollup`, 'utf8');
    const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(rollup)[1]);
    return (kb('Private_Clean') + kb('Private_Dirty')) * 1024;
  }));
  const measured = await s.page.evaluate(async () => (window.crossOriginIsolated && performance.measureUserAgentSpecificMemory
    ? (await performance.measureUserAgentSpecificMemory()).bytes : null));
  if (measured !== null) figures.page = measured;
  return figures;
}

const tests = [
  ['every fixture lists as the native JSON form lists it', async (s) => {
    await s.open();
    for (const name of fixtures) {
      const file = unpacked(name);
      const got = await s.api('list', { name, bytes: fs.readFileSync(file) });
      sameJson(got.value, native(['--json', '-i', name], { [name]: file }).json.volume, name);
    }
    // A disk: its tree, then each volume as --volume lists it.
    for (const name of disks) {
      const base = path.basename(name);
      const image = { name: base, bytes: read(unpacked(name)) };
      sameJson((await s.api('examine', image)).value.disk, native(['--json', '-i', base], { [base]: unpacked(name) }).json.disk, name);
      for (const volume of volumesOf(name)) {
        const got = await s.api('list', image, { volume });
        sameJson(got.value, native(['--json', '-i', base, '--volume', volume], { [base]: unpacked(name) }).json.volume, `${name} ${volume}`);
      }
    }
  }],

  ['the page opened lists s1000_hd_3samples in its table, sizes in KB and the space used', async (s) => {
    await s.open();
    const outcome = await s.chooseImage(gz('s1000_hd_3samples.img'));
    expect(!outcome.bad, `opening failed: ${outcome.text}`);
    const rows = await s.page.$$eval('#listing tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(1, 8).map((c) => c.textContent)));
    sameJson(rows, [['SINE440', 'S', '4.5 KB', '22050 Hz', '0.10 s', '', ''], ['NOISE', 'S', '43 KB', '44100 Hz', '0.50 s', '', ''],
      ['RAMP', 'S', '2.1 KB', '32000 Hz', '0.03 s', '', '']], 'the table');
    const volume = native(['--json', '-i', 'a.img'], { 'a.img': unpacked('s1000_hd_3samples.img') }).json.volume;
    const space = await s.page.$eval('#space-bar', (m) => ({ value: m.value, max: m.max, text: m.labels[0].textContent }));
    expect(space.value === 5 * 1024 + 44 * 1024 + 3 * 1024 && space.max === space.value + volume.free_bytes, JSON.stringify(space));
    expect(space.text.includes(`${Math.round(volume.free_bytes / 1024)} KB free`), space.text);
  }],

  ['every sample exports to the native WAV, pairs as stereo too, of every volume of a disk', async (s) => {
    await s.open();
    const cases = [...fixtures.map((name) => [name, null]), ...disks.flatMap((name) => volumesOf(name).map((v) => [name, v]))];
    for (const [name, volume] of cases) {
      const wanted = nativeWavs(name, volume);
      const got = await s.page.evaluate((encoded, asked, where) => {
        const image = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
        return asked.map(({ sample, stereo }) => {
          const bytes = window.tovix.exportWav(image, sample, { stereo, ...(where ? { volume: where } : {}) });
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          return btoa(text);
        });
      }, fs.readFileSync(unpacked(name)).toString('base64'), wanted.map(({ sample, stereo }) => ({ sample, stereo })), volume);
      wanted.forEach((w, i) => sameBytes(Buffer.from(got[i], 'base64'), w.bytes, `${name} ${volume || ''} ${w.sample}${w.stereo ? ' stereo' : ''}`));
    }
  }],

  ['a WAV button downloads the native WAV', async (s) => {
    await s.open();
    await s.chooseImage(gz('s1000_hd_stereo.img'));
    const file = unpacked('s1000_hd_stereo.img');
    const first = native(['--json', '-i', 'a.img'], { 'a.img': file }).json.volume.files[0].name;
    const mono = await s.download(button(`WAV of ${first.trimEnd()}`));
    sameBytes(mono.bytes, native(['-i', 'a.img', first, 'o.wav'], { 'a.img': file }).read('o.wav'), 'mono WAV');
    const stereo = await s.download('#listing button[aria-label^="Stereo WAV"]');
    sameBytes(stereo.bytes, native(['--stereo', '-i', 'a.img', first, 'o.wav'], { 'a.img': file }).read('o.wav'), 'stereo WAV');
    expect(mono.name === 'STEREO    -L.wav' && stereo.name === 'STEREO.wav', `file names ${mono.name}, ${stereo.name}`);
  }],

  ['sound files dropped on an image give the image the native --add gives', async (s) => {
    await s.open();
    // The second image holds SINE440 and NOISE already: the page asks once and replaces both.
    for (const [name, answers] of [['s1000_dd_empty.img', []], ['s3000_hd_3samples.img', [{ choice: 'replace', all: true }]],
      ['s1000_hd_3samples.hfe', [{ choice: 'replace' }, { choice: 'replace' }]]]) {
      await s.chooseImage(gz(name));
      const outcome = await s.dropSounds(sounds.map((f) => ({ name: f.name, bytes: read(f.from) })), answers);
      const run = native(['--json', '-i', name, '--add', ...sounds.map((f) => f.name)], { [name]: unpacked(name), ...soundFiles });
      expect(outcome.code === run.json.outcome.code && !outcome.bad, `${name}: outcome ${outcome.code}: ${outcome.text}`);
      const hfe = name.endsWith('.hfe');
      const same = await s.download(hfe ? '#save-hfe' : '#save-img');
      sameBytes(same.bytes, run.read(name), `${name} after the add`);
      expect(same.name === name.replace(/\.(img|hfe)$/, '-changed.$1'), `downloaded as ${same.name}`);
      // The other format is the native --convert of the same image.
      const other = hfe ? 'img' : 'hfe';
      const converted = native(['-i', name, '--convert', `out.${other}`], { [name]: run.read(name) }).read(`out.${other}`);
      sameBytes((await s.download(`#save-${other}`)).bytes, converted, `${name} as .${other}`);
    }
  }],

  ['sound files dropped as a program give the image the native --add --program gives', async (s) => {
    await s.open();
    const tones = [{ name: 'tone C3.wav', bytes: read(path.join(data, 'sine440.wav')) }, { name: 'tone G3.wav', bytes: read(path.join(data, 'noise.wav')) }];
    const given = Object.fromEntries(tones.map((f) => [f.name, f.bytes]));
    await s.chooseImage(gz('s3000_hd_3samples.img'));
    await s.page.click('#make-program');
    await s.page.evaluate(() => { document.getElementById('program-name').value = 'TONES'; });
    // A file that tells no root note makes no program, and nothing is written.
    const refused = await s.dropSounds([{ name: 'sine440.wav', bytes: read(path.join(data, 'sine440.wav')) }]);
    expect(refused.bad && refused.code === 'program_refused' && refused.text.includes('root note'), refused.text);
    sameBytes(await s.image(), read(unpacked('s3000_hd_3samples.img')), 'the image after a refused program');
    const made = await s.dropSounds(tones);
    const run = nativeAfter('s3000_hd_3samples.img', ['--add', ...tones.map((f) => f.name), '--program', 'TONES'], given);
    expect(made.code === run.outcome.code && made.text.includes('the program TONES'), made.text);
    sameBytes(await s.image(), run.bytes, 'the image with the program');
    expect((await s.listed()).includes('TONES'), 'the program listed');
    // Its name taken: replaced only when the user says so.
    const kept = await s.dropSounds(tones, [{ choice: 'cancel' }]);
    expect(kept.code === 'kept' && s.asked[0].includes('TONES'), kept.text);
    sameBytes(await s.image(), run.bytes, 'the image after "Add nothing"');
  }],

  ['an add of many files shows its progress and stops on Cancel, the image as it was', async (s) => {
    await s.page.evaluateOnNewDocument(holdWorkerAnswers);
    await s.open();
    const name = 's1000_hd_3samples.img';
    await s.chooseImage(gz(name));
    const tones = [0, 1, 2, 3, 4].map((i) => ({ name: `tone${i}.wav`, bytes: silentWav(1, 1000 + 100 * i) }));
    await s.page.evaluate(() => { window.__holdAnswers = true; });
    await s.dropOnly('sound-drop', tones);
    await s.page.waitForFunction(() => {
      const bar = document.querySelector('#outcome progress');
      return bar && bar.value === 5;
    });
    const shown = await s.page.$eval('#outcome', (e) => ({ text: e.innerText, max: e.querySelector('progress').max }));
    expect(shown.text.includes('5 files read so far') && shown.max === 5, JSON.stringify(shown));
    await s.accessible('an add under way');
    const stopped = await s.click('#cancel-button');
    expect(stopped.code === 'cancelled' && stopped.text.includes('as it was'), stopped.text);
    expect((await s.page.$eval('#save-state', (e) => e.textContent)).includes('as it was opened'), 'the image marked changed');
    sameBytes(await s.image(), read(unpacked(name)), 'the image after the stop');
    // Let go, the same drop adds them as the native --add does, in a worker started again.
    await s.page.evaluate(() => { window.__holdAnswers = false; });
    const added = await s.dropSounds(tones);
    const run = nativeAfter(name, ['--add', ...tones.map((f) => f.name)], Object.fromEntries(tones.map((f) => [f.name, f.bytes])));
    expect(added.code === run.outcome.code, added.text);
    sameBytes(await s.image(), run.bytes, 'the image after the add');
  }],

  ['a name taken asks to replace or keep both, one answer for the whole drop', async (s) => {
    await s.open();
    const copy = (name, from) => ({ name, bytes: read(from) });
    const two = [copy('sine440.wav', path.join(data, 'sine440.wav')), copy('noise.wav', path.join(data, 'noise.wav'))];
    const cases = [
      // image, dropped, answers, the files the native --add is given under their names, or none
      ['s1000_hd_3samples.img', two, [{ choice: 'keep', all: true }], { 'SINE440 2.wav': two[0].bytes, 'NOISE 2.wav': two[1].bytes }],
      ['s1000_hd_3samples.img', two, [{ choice: 'replace' }, { choice: 'keep' }], { 'sine440.wav': two[0].bytes, 'NOISE 2.wav': two[1].bytes }],
      ['s1000_hd_3samples.img', two, [{ choice: 'cancel' }], null],
      ['s3000_hd_stereo.img', [copy('stereo.wav', path.join(data, 'src_stereo.wav'))], [{ choice: 'keep' }],
        { 'STEREO 2.wav': read(path.join(data, 'src_stereo.wav')) }],
      ['hd/s1000_hd_2parts.img', [copy('sine.wav', path.join(data, 'sine440.wav'))], [{ choice: 'keep' }],
        { 'SINE 2.wav': read(path.join(data, 'sine440.wav')) }, 'A/S1 VOL ONE'],
    ];
    for (const [name, dropped, answers, wanted, volume] of cases) {
      await s.chooseImage(gz(name));
      if (volume) await s.click(`#disk-tree button[data-volume="${volume}"]`);
      const outcome = await s.dropSounds(dropped, answers);
      const what = `${name}, ${answers.map((a) => a.choice).join(' ')}`;
      const image = await s.image();
      if (!wanted) {
        expect(outcome.text.includes('Nothing was added'), `${what}: ${outcome.text}`);
        sameBytes(image, read(unpacked(name)), `${what}: the image`);
        continue;
      }
      const run = nativeAfter(name, [...(volume ? ['--volume', volume] : []), '--add', ...Object.keys(wanted)], wanted);
      expect(run.outcome.success && !outcome.bad, `${what}: ${outcome.text}`);
      sameBytes(image, run.bytes, what);
    }
  }],

  ['an instrument dropped with its samples is added as the native --add adds it', async (s) => {
    await s.open();
    const sine = read(path.join(data, 'sine440.wav'));
    const sfz = { name: 'inst.sfz', bytes: Buffer.from('<region> sample=sine440.wav lokey=60 hikey=72 pitch_keycenter=60\n') };
    const preset = { name: 'keys.dspreset', bytes: Buffer.from('<DecentSampler><groups><group><sample path="sine440.wav" ' +
      'loNote="48" hiNote="59" rootNote="52"/></group></groups></DecentSampler>\n') };
    for (const [name, volume, dropped, answers, added] of [
      ['s1000_dd_empty.img', null, sfz, [], true],
      ['s3000_dd_empty.img', null, preset, [], true],
      // SINE440 is there already: the instrument's names are its own, so replace or nothing.
      ['s1000_hd_3samples.img', null, sfz, [{ choice: 'replace' }], true],
      ['s1000_hd_3samples.img', null, sfz, [{ choice: 'cancel' }], false],
      ['hd/s1000_hd_2parts.img', 'A/S1 VOL ONE', sfz, [], true],
    ]) {
      await s.chooseImage(gz(name));
      if (volume) await s.click(`#disk-tree button[data-volume="${volume}"]`);
      const outcome = await s.dropSounds([dropped, { name: 'sine440.wav', bytes: sine }], answers);
      const image = await s.image();
      const what = `${dropped.name} on ${name}`;
      if (!added) {
        expect(outcome.text.includes('Nothing was added'), `${what}: ${outcome.text}`);
        sameBytes(image, read(unpacked(name)), what);
        continue;
      }
      const where = volume ? ['--volume', volume] : [];
      const run = nativeAfter(name, [...where, '--add', dropped.name], { [dropped.name]: dropped.bytes, 'sine440.wav': sine });
      expect(run.outcome.success && outcome.code === run.outcome.code, `${what}: ${outcome.code} ${outcome.text}`);
      sameBytes(image, run.bytes, what);
      if (!volume) continue;
      // The program made on the disk downloads again as the extract of that volume writes it.
      const zip = readZip((await s.download(button('Instrument of INST: SFZ and Decent Sampler with its samples'))).bytes);
      const base = path.basename(name);
      const extracted = native(['--json', '-i', base, ...where, '--extract', 'out'], { [base]: run.bytes });
      sameJson(zip.map((e) => e.name).sort(), ['INST.dspreset', 'INST.sfz', 'SINE440.wav'], `${what}: the instrument`);
      for (const e of zip) sameBytes(e.bytes, extracted.read(`out/${e.name}`), `${what}: ${e.name}`);
    }
  }],

  ['a batch with a bad file offers to add the others', async (s) => {
    await s.open();
    const tone = { name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) };
    const batch = [tone, { name: 'junk.wav', bytes: junk }, { name: 'quad.wav', bytes: silentWav(4) }];
    for (const [choice, wanted] of [['others', { 'tone.flac': tone.bytes }], ['none', null]]) {
      await s.chooseImage(gz('s1000_hd_3samples.img'));
      const outcome = await s.dropSounds(batch, [{ choice }]);
      expect(s.asked[0].includes('junk.wav could not be read as a sound file') && s.asked[0].includes('Add the other 2 files'),
        `the question: ${s.asked[0]}`);
      const image = await s.image();
      if (!wanted) {
        expect(outcome.bad && outcome.code === 'sound_unreadable' && outcome.text.includes('junk.wav: Format not recognised.'), outcome.text);
        sameBytes(image, read(unpacked('s1000_hd_3samples.img')), 'the image after "add nothing"');
        expect((await s.page.$eval('#save-state', (e) => e.textContent)).includes('as it was opened'), 'the image is marked changed');
        continue;
      }
      // The second bad file is left out too, without a second question, and both are named.
      expect(!outcome.bad && outcome.text.includes('junk.wav left out') && outcome.text.includes('quad.wav left out: 4 channels'),
        outcome.text);
      sameBytes(image, nativeAfter('s1000_hd_3samples.img', ['--add', 'tone.flac'], wanted).bytes, 'the image of the others');
    }
  }],

  ['an add that fails says in the words of the page what happened and what to do, its outcome code kept', async (s) => {
    await s.open();
    const wav = (name, channels, frames, rate = 44100) => {
      const bytes = silentWav(channels, frames);
      bytes.writeUInt32LE(rate, 24);
      return { name, bytes };
    };
    const many = Array.from({ length: 70 }, (_, i) => wav(`t${i}.wav`, 1, 10));
    const cases = [
      // image, files dropped, the page's words
      ['s1000_dd_empty.img', [wav('long.wav', 1, 2000000)], 'The files do not fit on the disk: 3111 KB more would be needed.'],
      ['s1000_hd_3samples.img', many, 'no room for all of them: 9 more entries would be needed'],
      ['s1000_hd_3samples.img', [wav('quad.wav', 4, 100)], 'quad.wav has more channels than a sample takes'],
      ['s1000_hd_3samples.img', [wav('fast.wav', 1, 100, 192000)], 'The rate of fast.wav is higher than the sampler takes'],
      ['s1000_hd_3samples.img', [wav('kick.wav', 1, 100), wav('KICK.flac', 1, 100)], 'Two of the files would become samples of the same name'],
    ];
    for (const [i, [name, files, says]] of cases.entries()) {
      if (i === 0 || cases[i - 1][0] !== name) await s.chooseImage(gz(name));
      const outcome = await s.dropSounds(files);
      const run = nativeAfter(name, ['--add', ...files.map((f) => f.name)], Object.fromEntries(files.map((f) => [f.name, f.bytes])));
      expect(outcome.bad && outcome.code === run.outcome.code && outcome.text.includes(says) && outcome.text.includes('Nothing was added') &&
        !outcome.text.includes(run.outcome.message), `${files[0].name}: ${outcome.code} (native ${run.outcome.code}): ${outcome.text}`);
      sameBytes(await s.image(), read(unpacked(name)), `${files[0].name}: the image`);
    }
  }],

  ['a changed image is not dropped without a word, nor by a failed open', async (s) => {
    await s.open();
    const unload = () => s.page.evaluate(() => {
      const event = new Event('beforeunload', { cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    });
    await s.chooseImage(gz('s1000_hd_3samples.img'));
    expect(!(await unload()), 'leaving an unchanged image is held up');
    await s.dropSounds([{ name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) }]);
    const added = nativeAfter('s1000_hd_3samples.img', ['--add', 'tone.flac'], { 'tone.flac': path.join(data, 'sine440.flac') }).bytes;
    expect(await unload(), 'leaving the page with changes is not held up');
    const cut = zlib.gzipSync(read(unpacked('s1000_dd_empty.img')));
    const flipped = Buffer.from(cut);
    flipped[flipped.length - 6] ^= 0xff;  // the CRC
    // Each failed open says why in the page's words and leaves the changed image open.
    for (const [name, bytes, code, says] of [
      ['bad.img', Buffer.alloc(1234, 0xe5), 'not_akai', 'This file is not an Akai disk image.'],
      ['cut.img.gz', cut.subarray(0, cut.length >> 1), 'gzip_damaged', 'cut.img.gz could not be unpacked'],
      ['crc.img.gz', flipped, 'gzip_damaged', 'crc.img.gz could not be unpacked'],
    ]) {
      const outcome = await s.drop('image-drop', [{ name, bytes }]);
      expect(outcome.bad && outcome.code === code && outcome.text.includes(says) && outcome.text.includes('s1000_hd_3samples.img stays open'),
        `${name}: ${outcome.code}: ${outcome.text}`);
      expect((await s.listed()).length === 4, `${name}: the image open is gone`);
    }
    // Another image, a new one, closing: each asks, and "keep working" keeps it.
    for (const [what, act] of [
      ['another image', () => s.drop('image-drop', [{ name: 'b.img', bytes: read(unpacked('s1000_dd_empty.img')) }], [{ choice: 'keep' }])],
      ['a new image', () => s.click('#new-button', [{ choice: 'keep' }])],
      ['closing', () => s.click('#close-button', [{ choice: 'keep' }])],
    ]) {
      const outcome = await act();
      expect(outcome.text.includes('stays open') && (await s.listed()).length === 4, `${what}: ${outcome.text}`);
    }
    sameBytes(await s.image(), added, 'the image kept');
    // Downloaded, it goes without a question; changed again, "download it first" saves it.
    expect(!(await unload()), 'leaving a downloaded image is held up');
    await s.dropSounds([{ name: 'ramp2.wav', bytes: read(path.join(data, 'ramp.wav')) }]);
    const before = await s.downloads();
    const outcome = await s.drop('image-drop', [{ name: 'b.img', bytes: read(unpacked('s1000_dd_empty.img')) }], [{ choice: 'save' }]);
    expect(outcome.text.includes('b.img opened'), outcome.text);
    const saved = await s.downloaded(before);
    expect(saved.name === 's1000_hd_3samples-changed.img', `saved as ${saved.name}`);
    sameBytes(saved.bytes, nativeAfter('s1000_hd_3samples.img', ['--add', 'tone.flac', 'ramp2.wav'],
      { 'tone.flac': path.join(data, 'sine440.flac'), 'ramp2.wav': path.join(data, 'ramp.wav') }).bytes, 'the image saved first');
    expect(await s.click('#close-button').then((o) => o.text.includes('b.img closed')), 'an unchanged image does not close at once');
    expect(!(await s.visible('#volume-actions')) && !(await s.visible('#listing')), 'a closed image leaves its actions');
  }],

  ['the page says it is loading and opens a file chosen meanwhile', async (s) => {
    await s.open({ held: true });
    expect(await s.visible('#loading'), 'no loading indicator');
    expect(!(await s.page.$('body[data-ready]')), 'the page says it is ready');
    for (const hidden of ['#volume-actions', '#label-form', '#selection', '#listing', '#next-image']) {
      expect(!(await s.visible(hidden)), `${hidden} shows before an image is open`);
    }
    await s.accessible('loading');
    await (await s.page.$('#image-input')).uploadFile(gz('s3000_hd_3samples.img'));
    await s.page.waitForFunction(() => document.getElementById('outcome').textContent.includes('opens as soon as the tool has loaded'));
    await s.page.evaluate(() => window.__releaseTool());
    const outcome = await s.nextOutcome();
    expect(outcome.text.includes('s3000_hd_3samples.img opened'), outcome.text);
    expect(!(await s.visible('#loading')) && (await s.visible('#volume-actions')), 'the states after loading');
    sameJson(await s.listed(), ['SINE440', 'RAMP', 'SQ8BIT'], 'the listing');
  }],

  ['while the tool loads, a new image asked for is made once it has, and sounds dropped are told to wait', async (s) => {
    await s.open({ held: true });
    const early = await s.dropSounds([{ name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) }]);
    expect(early.bad && early.text.includes('Open or make an image first'), early.text);
    await s.page.select('#new-kind', 's900');
    await s.page.select('#new-density', 'dd');
    await s.page.$eval('#new-label', (e) => { e.value = 'EARLY'; });
    await s.page.click('#new-button');
    await s.page.waitForFunction(() => document.getElementById('outcome').textContent.includes('as soon as the tool has loaded'));
    await s.accessible('a new image waiting for the tool');
    await s.page.evaluate(() => window.__releaseTool());
    const made = await s.nextOutcome();
    expect(made.code === 'formatted', made.text);
    const saved = await s.download('#save-img');
    expect(saved.name === 'early.img', `downloaded as ${saved.name}`);
    sameBytes(saved.bytes, native(['-i', 'n.img', '--format', 's900', 'EARLY', '--density', 'dd']).read('n.img'), 'the image made');
  }],

  ['a file dropped beside the zones goes where it belongs, and one dropped on the wrong zone says where', async (s) => {
    await s.open();
    const tone = { name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) };
    const name = 's1000_hd_3samples.img';
    const cases = [
      // where, what, answers, the code, the words shown
      ['image-drop', { name: 'kick.wav', bytes: read(path.join(data, 'sine440.wav')) }, [], 'not_akai', 'drop it under "Add sound files"'],
      ['contents', { name, bytes: read(unpacked(name)) }, [], 'done', `${name} opened`],
      ['sound-drop', { name: 's1000_dd_empty.img', bytes: read(unpacked('s1000_dd_empty.img')) }, [], 'sound_unreadable',
        's1000_dd_empty.img looks like a disk image: drop it under "Disk image"'],
      ['save-section', tone, [], 'samples_added', '1 file added'],
    ];
    for (const [where, file, answers, code, says] of cases) {
      const outcome = await s.drop(where, [file], answers);
      expect(outcome.code === code && outcome.text.includes(says), `${file.name} on ${where}: ${outcome.code}: ${outcome.text}`);
    }
    sameBytes(await s.image(), nativeAfter(name, ['--add', tone.name], { [tone.name]: tone.bytes }).bytes, 'the image after the add');
  }],

  ['several images dropped open one after another, and a bad one says why', async (s) => {
    await s.open();
    const images = ['s1000_dd_empty.img', 'bad.img', 's3000_hd_3samples.img'];
    const outcome = await s.drop('image-drop', images.map((name) => ({ name, bytes: name === 'bad.img' ? junk : read(unpacked(name)) })));
    expect(outcome.text.includes('s1000_dd_empty.img opened') && outcome.text.includes('2 more images'), outcome.text);
    await s.accessible('images waiting');
    expect((await s.page.$eval('#next-image', (e) => e.innerText)).includes('bad.img, s3000_hd_3samples.img'), 'the images waiting');
    const bad = await s.click('#next-image-button');
    expect(bad.code === 'not_akai' && bad.text.includes('s1000_dd_empty.img stays open'), bad.text);
    const last = await s.click('#next-image-button');
    expect(last.text.includes('s3000_hd_3samples.img opened'), last.text);
    expect(!(await s.visible('#next-image')), 'an image still waits');
  }],

  ['a damaged sample: the folder downloads the rest and names it once; the check finds it', async (s) => {
    await s.open();
    await s.drop('image-drop', [{ name: 'damaged.img', bytes: damagedImage() }]);
    const zip = await s.download('#zip-button');
    const text = await s.page.$eval('#outcome', (e) => e.innerText);
    const run = native(['--json', '-i', 'a.img', '--extract', 'out'], { 'a.img': damagedImage() });
    const names = run.json.outcome.files.map((f) => f.replace(/^out\//, ''));
    const entries = readZip(zip.bytes);
    sameJson(entries.map((e) => e.name), names.map((n) => `damaged/${n}`), 'the zip');
    for (const [i, e] of entries.entries()) sameBytes(e.bytes, run.read(`out/${names[i]}`), e.name);
    expect(text.split('NOISE').length === 2 && !/out\/|extract\//.test(text) && text.includes('damaged'), `the message: ${text}`);
    const check = await s.click('#check-button');
    expect(check.code === 'inconsistent' && check.text.includes('The check found 2 problems') && !check.text.includes('Failed'), check.text);
    expect((await s.page.$eval('#problems', (e) => e.innerText)).includes('block 12 is marked free'), 'the problems listed');
  }],

  ['the message of an action shows where it was done', async (s) => {
    await s.open();
    await s.chooseImage(gz('s3000_dd_70samples.img'));
    await s.download(button('WAV of W60'));
    await seenNear(s, button('WAV of W60'), 'a WAV of row 60');
    // The player opens by the row played, its Stop in view.
    await s.click(button('Play W58'));
    await seenNear(s, button('Play W58'), 'a play of row 58');
    const stop = await s.page.evaluate(() => {
      const box = document.getElementById('stop-button').getBoundingClientRect();
      const row = document.querySelector('#listing button[aria-label="Play W58"]').getBoundingClientRect();
      return { top: box.top, bottom: box.bottom, height: window.innerHeight, gap: box.top - row.bottom };
    });
    expect(stop.top >= 0 && stop.bottom <= stop.height && stop.gap >= 0 && stop.gap < 400, `the player: ${JSON.stringify(stop)}`);
    await s.accessible('the player in the table');
    // A row deleted: told of at the row that takes its place; the player of a sample gone goes.
    await s.click(button('Delete W58'), [{ choice: 'delete' }]);
    await seenNear(s, button('Play W59'), 'a delete of row 58');
    expect(!(await s.visible('#player')), 'the player of a deleted sample is still shown');
    await s.dropSounds([{ name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) }]);
    await seenNear(s, '#sound-drop', 'a drop of sound files');
    await s.page.evaluate(() => window.scrollTo(0, 0));
    await s.download('#save-hfe');
    await seenNear(s, '#save-hfe', 'a download of the image');
  }],

  ['delete, rename and relabel give the image the native tool gives', async (s) => {
    await s.open();
    const cases = [
      // image, what the page is made to do, the native tool's arguments (none: nothing changes)
      // and those of a second job after them
      ['s1000_hd_3samples.img', () => s.click(button('Rename SINE440'), [{ choice: 'rename', value: 'KICK 1' }]), ['--rename', 'SINE440', 'KICK 1']],
      ['s1000_hd_3samples.hfe', () => s.click(button('Delete RAMP'), [{ choice: 'delete' }]), ['--delete', 'RAMP']],
      ['s3000_hd_stereo.img', () => s.click(button('Rename STEREO    -R'), [{ choice: 'rename', value: 'PAIR' }]), ['--stereo', '--rename', 'STEREO', 'PAIR']],
      ['s900_dd_compressed.img', async () => {
        await s.page.$eval('#label-input', (e) => { e.value = 'MY SOUNDS'; });
        return s.click('#label-button');
      }, ['--label', 'MY SOUNDS']],
      ['s1000_hd_3samples.img', () => s.click(button('Rename NOISE'), [{ choice: 'rename', value: 'RAMP' }]), null],
      ['s1000_hd_3samples.img', () => s.click(button('Delete NOISE'), [{ choice: 'keep' }]), null],
      ['hd/s1000_hd_2parts.img', async () => {
        await s.click('#disk-tree button[data-volume="A/S1 VOL ONE"]');
        return s.click(button('Delete RAMP'), [{ choice: 'delete' }]);
      }, ['--volume', 'A/S1 VOL ONE', '--delete', 'RAMP']],
      ['hd/s900_hd.img', async () => {
        await s.click('#disk-tree button[data-volume="A/S9 VOL ONE"]');
        return s.click(button('Rename TRI'), [{ choice: 'rename', value: 'TRIANGLE' }]);
      }, ['--volume', 'A/S9 VOL ONE', '--rename', 'TRI', 'TRIANGLE']],
      ['hd/s900_hd.img', async () => {
        await s.click('#disk-tree button[data-volume="A/S9 VOL TWO"]');
        await s.click(button('Delete SQUARE'), [{ choice: 'delete' }]);
        await s.page.$eval('#label-input', (e) => { e.value = 'S9 EMPTY'; });
        return s.click('#label-button');
      }, ['--volume', 'A/S9 VOL TWO', '--delete', 'SQUARE'], ['--volume', 'A/S9 VOL TWO', '--label', 'S9 EMPTY']],
      ['hd/s3000_hd_dd.img', async () => {
        await s.click('#disk-tree button[data-volume="A/S3 BEFORE DD"]');
        return s.click(button('Rename SQUARE'), [{ choice: 'rename', value: 'BOX' }]);
      }, ['--volume', 'A/S3 BEFORE DD', '--rename', 'SQUARE', 'BOX']],
      ['hd/s1000_hd_2parts.img', async () => {
        await s.click('#disk-tree button[data-volume="A/S1 VOL TWO"]');
        await s.page.$eval('#label-input', (e) => { e.value = 'RENAMED VOL'; });
        const outcome = await s.click('#label-button');
        // The volume stays chosen under its new name.
        expect(await s.page.$eval('#disk-tree button[data-volume="A/RENAMED VOL"]', (e) => e.getAttribute('aria-pressed')) === 'true',
          'the volume relabelled is no longer chosen');
        return outcome;
      }, ['--volume', 'A/S1 VOL TWO', '--label', 'RENAMED VOL']],
    ];
    for (const [name, act, args, then] of cases) {
      await s.chooseImage(gz(name));
      const outcome = await act();
      const what = `${name} ${args ? args.join(' ') : outcome.text}`;
      const image = await s.image();
      if (!args) {
        sameBytes(image, read(unpacked(name)), `${what}: the image`);
        continue;
      }
      let run = nativeAfter(name, args);
      // A second job, run on what the first left.
      if (then) {
        const base = path.basename(name);
        const second = native(['--json', '-i', base, ...then], { [base]: run.bytes });
        run = { bytes: second.read(base), outcome: second.json.outcome };
      }
      expect(run.outcome.success && outcome.code === run.outcome.code && !outcome.bad, `${what}: ${outcome.code} ${outcome.text}`);
      sameBytes(image, run.bytes, what);
    }
  }],

  ['rows selected download as one zip and are deleted together', async (s) => {
    await s.open();
    await s.chooseImage(gz('s3000_hd_stereo.img'));
    const listed = native(['--json', '-i', 'a.img'], { 'a.img': unpacked('s3000_hd_stereo.img') }).json.volume.files;
    await s.page.click('#select-all');
    const zip = await s.download('#selection-zip');
    const entries = readZip(zip.bytes);
    const stereo = nativeWavs('s3000_hd_stereo.img').find((w) => w.stereo && w.sample === listed[0].name);
    expect(entries.length === 1 && entries[0].name === 'STEREO.wav', `the zip: ${entries.map((e) => e.name).join(', ')}`);
    sameBytes(entries[0].bytes, stereo.bytes, 'the pair as one stereo WAV');

    await s.chooseImage(gz('s3000_dd_70samples.img'));
    for (const name of ['W03', 'W40', 'W65']) await s.page.click(`#listing input[aria-label="Select ${name}"]`);
    const some = readZip((await s.download('#selection-zip')).bytes);
    const wavs = nativeWavs('s3000_dd_70samples.img');
    sameJson(some.map((e) => e.name), ['W03.wav', 'W40.wav', 'W65.wav'], 'the zip of three');
    for (const e of some) sameBytes(e.bytes, wavs.find((w) => !w.stereo && w.sample.trimEnd() === e.name.replace('.wav', '')).bytes, e.name);
    const outcome = await s.click('#selection-delete', [{ choice: 'delete' }]);
    expect(outcome.code === 'files_deleted', outcome.text);
    sameBytes(await s.image(), nativeAfter('s3000_dd_70samples.img', ['--delete', 'W03', 'W40', 'W65']).bytes, 'the image after the delete');
    expect(!(await s.visible('#selection')), 'a selection is still shown');
  }],

  ['a sample plays at its own rate, looping when it loops, with its waveform', async (s) => {
    await s.open();
    await s.chooseImage(gz('s1000_hd_loops.img'));
    const volume = native(['--json', '-i', 'a.img'], { 'a.img': unpacked('s1000_hd_loops.img') }).json.volume;
    for (const file of volume.files) {
      const name = file.name.trimEnd();
      const outcome = await s.click(button(`Play ${name}`));
      expect(!outcome.bad, `${name}: ${outcome.text}`);
      const player = await s.page.$eval('#player', (e) => ({ ...e.dataset, info: e.innerText }));
      const loop = file.sample.loops[0];
      const wanted = { state: 'playing', sample: name, loop: `${loop.start}-${loop.end}`, rate: String(file.sample.rate) };
      sameJson({ state: player.state, sample: player.sample, loop: player.loop, rate: player.rate }, wanted, name);
      expect(player.info.includes(`${(file.sample.frames / file.sample.rate).toFixed(3)} s`), player.info);
      const inked = await s.page.$eval('#waveform', (c) => {
        const pixels = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
        let count = 0;
        for (let i = 0; i < pixels.length; i += 4) if (pixels[i] < 200) ++count;
        return count;
      });
      expect(inked > 500, `${name}: the waveform is blank`);
      // The loop's two ends are marked on it, where they fall in the sound.
      const marks = await s.page.$eval('#waveform', (c, ends, frames) => ends.map((frame) => {
        // The mark is 2 px wide from its frame's place: the pixel after that place is all mark.
        const x = Math.min(c.width - 1, Math.floor((frame / frames) * c.width) + 1);
        const [r, g, b] = c.getContext('2d').getImageData(x, Math.floor(c.height / 2), 1, 1).data;
        return r > 130 && g < 80 && b < 80;
      }), [loop.start, loop.end], file.sample.frames);
      expect(marks.every(Boolean), `${name}: the loop's ends are not marked (${marks})`);
      await s.accessible(`playing ${name}`);
    }
    const stopped = await s.click('#stop-button');
    expect(stopped.code === 'stopped' && (await s.page.$eval('#player', (e) => e.dataset.state)) === 'stopped', 'Stop');
    await s.chooseImage(gz('s1000_hd_3samples.img'));
    await s.click(button('Play SINE440'));
    expect((await s.page.$eval('#player', (e) => e.dataset.loop)) === '', 'a sample without a loop loops');
  }],

  ['at 375 px the list fits, labels sit by their controls, and the keyboard does every job', async (s) => {
    await s.page.setViewport({ width: 375, height: 800 });
    await s.open();
    await s.chooseImage(gz('s3000_dd_70samples.img'));
    const wide = await s.page.evaluate(() => document.documentElement.scrollWidth);
    expect(wide <= 375, `the page is ${wide} px wide`);
    const apart = await s.page.$$eval('label[for]', (labels) => labels.filter((l) => l.getClientRects().length > 0).map((l) => {
      const a = l.getBoundingClientRect();
      const b = document.getElementById(l.htmlFor).getBoundingClientRect();
      const gap = Math.max(a.left - b.right, b.left - a.right, a.top - b.bottom, b.top - a.bottom);
      return { id: l.htmlFor, gap };
    }).filter((x) => x.gap > 24).map((x) => `${x.id} ${Math.round(x.gap)} px`));
    expect(apart.length === 0, `labels apart from their controls: ${apart.join(', ')}`);
    await s.accessible('the list at 375 px');
    // Rename by the keyboard: Tab onto the button, Enter, the name typed, Enter.
    await s.page.focus(button('Play W01'));
    let steps = 0;
    while (await s.page.evaluate(() => document.activeElement.getAttribute('aria-label')) !== 'Rename W01' && ++steps < 5) {
      await s.page.keyboard.press('Tab');
    }
    await s.page.keyboard.press('Enter');
    await s.page.waitForFunction(() => document.getElementById('ask').open && document.activeElement.id === 'ask-input');
    await s.accessible('the rename question');
    await s.page.keyboard.type('FIRST');
    await s.page.keyboard.press('Enter');
    const outcome = await s.nextOutcome();
    expect(outcome.code === 'file_renamed' && (await s.listed())[0] === 'FIRST', outcome.text);
    // Delete by the keyboard: the safe answer has the focus; Escape keeps the file.
    await s.page.focus(button('Delete W02'));
    await s.page.keyboard.press('Enter');
    await s.page.waitForFunction(() => document.getElementById('ask').open);
    expect(await s.page.evaluate(() => document.activeElement.dataset.choice === 'keep'), 'the focus is not on "keep"');
    await s.page.keyboard.press('Escape');
    expect((await s.nextOutcome()).text.includes('Nothing deleted'), 'Escape deleted');
    expect((await s.listed()).includes('W02'), 'W02 is gone');
  }],

  ['at 375 px every state fits, and Tab reaches every control with a ring to be seen', async (s) => {
    await s.page.setViewport({ width: 375, height: 800 });
    await s.open();
    const states = [
      ['a program, its keygroups open, a sample playing and a row ticked', async () => {
        await s.chooseImage(gz('s1000_floppy_program.img'));
        await s.page.click('#listing tr[data-slot="2"] summary');
        await s.click(button('Play SINE'));
        await s.page.click('#listing input[aria-label="Select RAMP"]');
      }],
      ['a hard disk, a volume chosen', async () => {
        await s.chooseImage(gz('hd/s1000_hd_2parts.img'));
        await s.click('#disk-tree button[data-volume="A/S1 VOL TWO"]');
      }],
      ['a failed add of a sound file', async () => {
        await s.dropSounds([{ name: 'junk.wav', bytes: junk }]);
      }],
    ];
    for (const [state, reach] of states) {
      await reach();
      const wide = await s.page.evaluate(() => document.documentElement.scrollWidth);
      expect(wide <= 375, `${state}: the page is ${wide} px wide`);
      await s.accessible(`${state} at 375 px`);
      const { missed, faint, unseen, reached } = await tabThrough(s);
      expect(missed.length === 0, `${state}: Tab does not reach ${missed.join(', ')} (${reached} reached)`);
      expect(unseen.length === 0, `${state}: Tab reaches controls not to be seen: ${unseen.join(', ')}`);
      expect(faint.length === 0, `${state}: focus rings hard to see: ${faint.join('; ')}`);
    }
  }],

  ['a job done by the keyboard leaves the focus by the work, not at the top of the page', async (s) => {
    await s.open();
    const focused = () => s.page.evaluate(() => document.activeElement.getAttribute('aria-label') || document.activeElement.id);
    const cases = [
      // image, the control pressed, the keys that answer the question, the control then focused
      ['s3000_dd_70samples.img', button('Rename W05'), ['F', 'I', 'F', 'T', 'H', 'Enter'], 'Rename FIFTH'],
      ['s3000_dd_70samples.img', button('Delete W10'), ['Tab', 'Enter'], 'Delete W11'],
      ['s3000_dd_70samples.img', button('Delete W70'), ['Tab', 'Enter'], 'Delete W69'],
      ['hd/s1000_hd_2parts.img', '#disk-tree button[data-volume="A/S1 VOL TWO"]', [], 'Volume A/S1 VOL TWO'],
    ];
    for (const [i, [name, control, keys, wanted]] of cases.entries()) {
      await s.chooseImage(gz(name), i > 0 ? [{ choice: 'drop' }] : []);
      await s.page.focus(control);
      await s.page.keyboard.press('Enter');
      if (keys.length > 0) {
        await s.page.waitForFunction(() => document.getElementById('ask').open);
        // The name field comes with the old name chosen: typing replaces it.
        for (const key of keys) await s.page.keyboard.press(key);
      }
      const outcome = await s.nextOutcome();
      expect(!outcome.bad, `${control}: ${outcome.text}`);
      const now = await focused();
      expect(now === wanted, `${control}: the focus is on ${now || 'nothing'}, not on ${wanted}`);
    }
  }],

  ['a hard disk and a CD open as a tree of volumes, a volume chosen before its jobs', async (s) => {
    await s.open();
    const hd = 'hd/s1000_hd_2parts.img';
    const disk = path.join(work, 's1000_hd_2parts.img');
    fs.writeFileSync(disk, zlib.gunzipSync(read(path.join(data, `${hd}.gz`))));
    const opened = await s.chooseImage(path.join(data, `${hd}.gz`));
    expect(opened.text.includes('Choose one of its volumes'), opened.text);
    for (const hidden of ['#listing', '#zip-button', '#check-button', '#label-form']) {
      expect(!(await s.visible(hidden)), `${hidden} shows before a volume is chosen`);
    }
    expect(await s.page.$eval('#sound-input', (e) => e.disabled) && await s.page.$eval('#save-hfe', (e) => e.disabled), 'jobs before a volume');
    const volumes = await s.page.$$eval('#disk-tree button', (b) => b.map((e) => e.dataset.volume));
    sameJson(volumes, ['A/S1 VOL ONE', 'A/S1 VOL TWO', 'B/S1 PART B'], 'the volumes');
    await s.accessible('the tree of a disk');
    const volume = 'A/S1 VOL ONE';
    const inVolume = (args, files = {}) => native(['--json', '-i', 'd.img', '--volume', volume, ...args], { 'd.img': disk, ...files });
    await s.click(`#disk-tree button[data-volume="${volume}"]`);
    sameJson(await s.listed(), inVolume([]).json.volume.files.map((f) => f.name.trimEnd()), 'the listing of the volume');
    // The bar of a volume of a disk is its partition's space.
    const partition = native(['--json', '-i', 'd.img'], { 'd.img': disk }).json.disk.partitions[0];
    const space = await s.page.$eval('#space-bar', (m) => ({ value: m.value, max: m.max, text: m.labels[0].textContent }));
    expect(space.max === partition.blocks * 8192 && space.value === space.max - partition.free_bytes &&
      space.text.startsWith('Partition A') && space.text.includes(`${Math.round(partition.free_bytes / 1024)} KB free`), JSON.stringify(space));
    const wav = await s.download(button('WAV of LONGFRAG'));
    sameBytes(wav.bytes, inVolume(['LONGFRAG', 'o.wav']).read('o.wav'), 'the WAV of LONGFRAG');
    const zip = readZip((await s.download('#zip-button')).bytes);
    const run = inVolume(['--extract', 'out']);
    sameJson(zip.map((e) => e.name), run.json.outcome.files.map((f) => f.replace(/^out\//, 's1000_hd_2parts-A-S1 VOL ONE/')), 'the zip');
    zip.forEach((e, i) => sameBytes(e.bytes, run.read(run.json.outcome.files[i]), e.name));
    const added = await s.dropSounds([{ name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) }]);
    expect(added.code === 'samples_added', added.text);
    sameBytes(await s.image(), inVolume(['--add', 'tone.flac'], { 'tone.flac': path.join(data, 'sine440.flac') }).read('d.img'), 'the disk after the add');
    expect(await s.page.$eval(`#disk-tree button[data-volume="${volume}"]`, (e) => e.getAttribute('aria-pressed')) === 'true', 'the volume chosen');

    // A CD is only read: the add says so, and the image stays as it was.
    await s.chooseImage(path.join(data, 'hd/s3000_cd.img.gz'));
    await s.click('#disk-tree button');
    const refused = await s.dropSounds([{ name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) }]);
    expect(refused.bad && refused.code === 'disk_read_only' && refused.text.includes('only read'), refused.text);
    sameBytes(await s.image(), zlib.gunzipSync(read(path.join(data, 'hd/s3000_cd.img.gz'))), 'the CD');

    // An S900 volume of a hard disk takes new files, and offers delete, rename and its label.
    await s.chooseImage(gz('hd/s900_hd.img'));
    await s.click('#disk-tree button[data-volume="A/S9 VOL ONE"]');
    expect(Boolean(await s.page.$('#listing button[aria-label^="Delete"]')) && (await s.visible('#label-form')), 'the changes of an S900 volume');
    const s900 = await s.dropSounds([{ name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) }]);
    expect(s900.code === 'samples_added', s900.text);
    sameBytes(await s.image(), nativeAfter('hd/s900_hd.img', ['--volume', 'A/S9 VOL ONE', '--add', 'tone.flac'],
      { 'tone.flac': path.join(data, 'sine440.flac') }).bytes, 'the S900 disk after the add');
  }],

  ['a CD of 650 MB is read from its file as the jobs need it, and the page stays under 200 MB', async (s) => {
    await s.open();
    const cd = bigCd();
    const opened = await s.chooseImage(cd);
    expect(!opened.bad && opened.text.includes('read from your file'), opened.text);
    const inVolume = (args) => native(['--json', '-i', cd, '--volume', largeVolume, ...args]);
    await s.click(`#disk-tree button[data-volume="${largeVolume}"]`);
    sameJson(await s.listed(), inVolume([]).json.volume.files.map((f) => f.name.trimEnd()), 'the listing of the volume');
    expect(await s.page.$eval('#sound-input', (e) => e.disabled) && !(await s.page.$('#listing button[aria-label^="Delete"]')),
      'a change offered on an image that is only read');
    const wav = await s.download(button('WAV of B2 S0007'));
    sameBytes(wav.bytes, inVolume(['B2 S0007', 'o.wav']).read('o.wav'), 'the WAV of B2 S0007');
    const played = await s.click(button('Play B2 S0001'));
    expect(!played.bad, played.text);
    const zip = readZip((await s.download('#zip-button')).bytes);
    const run = inVolume(['--extract', 'out']);
    sameJson(zip.map((e) => e.name), run.json.outcome.files.map((f) => f.replace(/^out\//, 'large-cd-B-BENCH B2/')), 'the zip');
    zip.forEach((e, i) => sameBytes(e.bytes, run.read(run.json.outcome.files[i]), e.name));
    fs.rmSync(run.dir, { recursive: true });
    const memory = await pageMemory(s, cd);
    const over = Object.entries(memory).filter(([, bytes]) => !(bytes < 200 * 1048576));
    expect(over.length === 0, `memory: ${over.map(([what, bytes]) => `${what} ${(bytes / 1048576).toFixed(0)} MB`).join(', ')}`);
  }],

  ['a hard disk of 640 MB is changed over its file and downloads as the native tool writes it, the page under 200 MB', async (s) => {
    await s.open();
    const disk = bigHd();
    const volume = 'I/BENCH ADD';
    const memory = [];
    const measure = async (step) => {
      for (const [what, bytes] of Object.entries(await browserMemory(s))) memory.push([`${what} after ${step}`, bytes]);
    };
    // The native tool's disk after the same jobs, on a copy.
    const copy = path.join(work, 'large-hd-native.img');
    fs.copyFileSync(disk, copy);
    const inCopy = (args, files) => {
      const run = native(['--json', '-i', copy, '--volume', volume, ...args], files);
      fs.rmSync(run.dir, { recursive: true });
      expect(run.json.outcome.success, `native: ${run.json.outcome.message}`);
      return run.json;
    };
    const opened = await s.chooseImage(disk);
    expect(!opened.bad && opened.text.includes('read from your file'), opened.text);
    await s.click(`#disk-tree button[data-volume="${volume}"]`);
    await measure('the open');
    const added = await s.dropSounds(['sine440.wav', 'tone.flac'].map((name) => ({ name, bytes: read(soundFiles[name]) })));
    expect(added.code === 'samples_added', added.text);
    inCopy(['--add', 'sine440.wav', 'tone.flac'], { 'sine440.wav': soundFiles['sine440.wav'], 'tone.flac': soundFiles['tone.flac'] });
    sameJson(await s.listed(), inCopy([]).volume.files.map((f) => f.name.trimEnd()), 'the listing after the add');
    expect((await s.page.$eval('#save-state', (e) => e.textContent)).includes('not downloaded yet'), 'the change not marked');
    await s.accessible('a large image changed');
    await measure('the add');
    const deleted = await s.click(button('Delete SINE440'), [{ choice: 'delete' }]);
    expect(deleted.code === 'files_deleted', deleted.text);
    inCopy(['--delete', 'SINE440', '--']);
    const renamed = await s.click(button('Rename TONE'), [{ choice: 'rename', value: 'TONE TWO' }]);
    expect(renamed.code === 'file_renamed', renamed.text);
    inCopy(['--rename', 'TONE', 'TONE TWO']);
    await measure('the delete');
    // The tree of the disk as a listing of the whole disk gives it after the jobs.
    const tree = await s.page.$$eval('#disk-tree > li', (items) => items.map((e) => e.innerText.replace(/\s+/g, ' ').trim()));
    const listedDisk = native(['--json', '-i', copy]).json.disk;
    sameJson(tree.map((t) => t.match(/\d+ KB free|\d+ files?/g)), listedDisk.partitions.map((p) => [
      `${Math.round(p.free_bytes / 1024)} KB free`, ...p.volumes.map((v) => `${v.files.length} file${v.files.length === 1 ? '' : 's'}`)]), 'the tree of the disk');
    const kept = await s.click('#close-button', [{ choice: 'keep' }]);
    expect(kept.text.includes('stays open'), kept.text);
    const saved = await s.download('#save-img');
    expect(saved.name === 'large-hd-changed.img', `downloaded as ${saved.name}`);
    sameJson({ size: saved.size, digests: saved.digests }, digestsOf(copy), 'the disk downloaded');
    expect((await s.page.$eval('#save-state', (e) => e.textContent)).includes('changed in this page and downloaded'), 'the download not marked');
    await measure('the download');
    // A volume of 422 files as a folder: the zip the native --extract writes, the files sent on
    // one by one, named as the changed image is.
    const full = 'A/BENCH A1';
    await s.click(`#disk-tree button[data-volume="${full}"]`);
    const zip = readZip((await s.download('#zip-button')).bytes);
    const run = native(['--json', '-i', copy, '--volume', full, '--extract', 'out']);
    sameJson(zip.map((e) => e.name), run.json.outcome.files.map((f) => f.replace(/^out\//, 'large-hd-changed-A-BENCH A1/')), 'the zip');
    zip.forEach((e, i) => sameBytes(e.bytes, run.read(run.json.outcome.files[i]), e.name));
    fs.rmSync(run.dir, { recursive: true });
    await measure('the zip');
    // The worker sends each file as the extract finishes it, not all of them at its end: the
    // files it has sent come between the counts of the files it has begun.
    const order = await inLargeImage(s, copy, async (large, volume) => {
      const heard = [];
      await large.extract({ volume, partial: true, onProgress: () => heard.push('begun'), keep: (bytes) => heard.push('sent') && bytes });
      return { firstSent: heard.indexOf('sent'), lastBegun: heard.lastIndexOf('begun'), sent: heard.filter((h) => h === 'sent').length };
    }, full);
    expect(order.sent === zip.length && order.firstSent < order.lastBegun, `the files came as ${JSON.stringify(order)}`);
    fs.rmSync(copy);
    const over = memory.filter(([, bytes]) => !(bytes < 200 * 1048576));
    expect(over.length === 0, `memory: ${over.map(([what, bytes]) => `${what} ${(bytes / 1048576).toFixed(0)} MB`).join(', ')}`);
  }],

  ['a gzipped image is unpacked a piece at a time: one of 80 MB is read as a large one, one past 1 GB refused', async (s) => {
    await s.page.evaluateOnNewDocument(holdWorkerAnswers);
    await s.open();
    const disk = path.join(work, 'gz-disk.img');
    native(['-i', disk, '--format', 's1000', 'GZ DISK', '--size', '80M']);
    fs.writeFileSync(`${disk}.gz`, zlib.gzipSync(read(disk)));
    const opened = await s.chooseImage(`${disk}.gz`);
    expect(!opened.bad && opened.text.includes('read from your file'), opened.text);
    await s.click('#disk-tree button[data-volume="A/GZ DISK"]');
    const added = await s.dropSounds([{ name: 'tone.flac', bytes: read(soundFiles['tone.flac']) }]);
    expect(added.code === 'samples_added', added.text);
    native(['-i', disk, '--volume', 'A/GZ DISK', '--add', 'tone.flac'], { 'tone.flac': soundFiles['tone.flac'] });
    // An add stopped in the image's worker: the worker goes, and the next one is given the image
    // as the first add left it.
    await s.page.evaluate(() => { window.__holdAnswers = true; });
    await s.dropOnly('sound-drop', [{ name: 'sine440.wav', bytes: read(soundFiles['sine440.wav']) }]);
    await s.page.waitForFunction(() => {
      const bar = document.querySelector('#outcome progress');
      return bar && bar.value === 1;
    });
    const stopped = await s.click('#cancel-button');
    expect(stopped.code === 'cancelled', stopped.text);
    await s.page.evaluate(() => { window.__holdAnswers = false; });
    const renamed = await s.click(button('Rename TONE'), [{ choice: 'rename', value: 'TONE 2' }]);
    expect(renamed.code === 'file_renamed', renamed.text);
    native(['-i', disk, '--volume', 'A/GZ DISK', '--rename', 'TONE', 'TONE 2']);
    const saved = await s.download('#save-img');
    expect(saved.name === 'gz-disk-changed.img', `downloaded as ${saved.name}`);
    sameJson({ size: saved.size, digests: saved.digests }, digestsOf(disk), 'the disk downloaded');
    // Zeros of 1 GB and a byte more, gzipped in one member.
    const huge = path.join(work, 'huge.img.gz');
    if (!fs.existsSync(huge)) {
      const zeros = Buffer.alloc(64 * 1048576);
      const gzip = zlib.createGzip();
      const out = fs.createWriteStream(huge);
      const written = new Promise((resolve) => out.on('finish', resolve));
      gzip.pipe(out);
      for (let i = 0; i < 16; ++i) gzip.write(zeros);
      gzip.end(Buffer.alloc(1));
      await written;
    }
    const refused = await s.chooseImage(huge);
    expect(refused.bad && refused.code === 'gzip_too_large' && refused.text.includes('Unpack it on your computer first') &&
      refused.text.includes('gz-disk.img stays open'), refused.text);
    await s.accessible('a gzip file refused');
    fs.rmSync(disk);
  }],

  ['an extract of many files shows its progress and stops on Cancel, the image as it was', async (s) => {
    await s.page.evaluateOnNewDocument(holdWorkerAnswers);
    await s.open();
    await s.chooseImage(bigCd());
    await s.click(`#disk-tree button[data-volume="${largeVolume}"]`);
    const under = async () => {
      await s.page.click('#zip-button');
      await s.page.waitForFunction(() => {
        const bar = document.querySelector('#outcome progress');
        return bar && bar.value > 0;
      });
    };
    await under();
    const shown = await s.page.$eval('#outcome', (e) => ({ text: e.innerText, max: e.querySelector('progress').max }));
    expect(/\d+ files? written so far/.test(shown.text) && shown.max === 139, JSON.stringify(shown));
    await s.accessible('a job under way');
    expect((await s.nextOutcome()).code === 'files_extracted', 'the job not stopped');
    const before = await s.downloads();
    // Its answer held back, the second extract is under way until stopped, however fast it runs.
    await s.page.evaluate(() => { window.__holdAnswers = true; });
    await under();
    const stopped = await s.click('#cancel-button');
    await s.page.evaluate(() => { window.__holdAnswers = false; });
    expect(stopped.code === 'cancelled' && stopped.text.includes('Stopped'), stopped.text);
    expect(await s.downloads() === before, 'a stopped job downloaded something');
    // The image stays open and its jobs go on, in a worker started again.
    const wav = await s.download(button('WAV of B2 S0002'));
    sameBytes(wav.bytes, native(['-i', bigCd(), '--volume', largeVolume, 'B2 S0002', 'o.wav']).read('o.wav'), 'the WAV after the stop');
  }],

  ['a program lists its keygroups, their keys and the samples they play', async (s) => {
    await s.open();
    for (const [name, groups] of [
      ['s1000_floppy_program.img', ['A-1 to B2: SINE (velocity 0-127)', 'C3 to C7: RAMP (velocity 10-120)']],
      ['s3000_floppy_program.img', ['A-1 to B2: SINE (velocity 0-127)', 'C3 to C7: RAMP (velocity 10-120)']],
      // The S900's first zone of the low keygroup sounds not: only its second is named.
      ['s900_floppy_program.img', ['A-1 to B2: SINE (velocity 0-127)', 'C3 to C7: RAMP (velocity 0-127)']],
    ]) {
      await s.chooseImage(gz(name));
      await s.page.click('#listing tr[data-slot="2"] summary');
      const shown = await s.page.$eval('#listing tr[data-slot="2"] td[data-label="Keygroups"]', (e) => ({
        summary: e.querySelector('summary').innerText, groups: [...e.querySelectorAll('li')].map((li) => li.innerText) }));
      sameJson(shown, { summary: '2 keygroups', groups }, name);
    }
  }],

  ['a program downloads as its instrument files with the WAVs they name, as the extract writes them', async (s) => {
    await s.open();
    for (const [name, program] of [['s1000_floppy_program.img', 'TWOKEYS'], ['s3000_floppy_program.img', null], ['s900_floppy_program.img', null]]) {
      await s.chooseImage(gz(name));
      const listed = native(['--json', '-i', 'a.img'], { 'a.img': unpacked(name) }).json.volume.files;
      const file = listed.find((f) => f.program && !f.program.error && (!program || f.name.trimEnd() === program));
      const zip = await s.download(button(`Instrument of ${file.name.trimEnd()}: SFZ and Decent Sampler with its samples`));
      const run = native(['--json', '-i', 'a.img', '--extract', 'out'], { 'a.img': unpacked(name) });
      const entries = readZip(zip.bytes);
      const sfz = entries.find((e) => e.name.endsWith('.sfz'));
      const samples = sfz.bytes.toString().split('\n').filter((l) => l.startsWith('sample=')).map((l) => l.slice(7));
      const base = sfz.name.replace(/\.sfz$/, '');
      sameJson(entries.map((e) => e.name).sort(), [`${base}.sfz`, `${base}.dspreset`, ...new Set(samples)].sort(), `${name}: the zip`);
      for (const e of entries) sameBytes(e.bytes, run.read(`out/${e.name}`), `${name}: ${e.name}`);
      // Its raw file too, as /RP writes it.
      const raw = await s.download(button(`Raw file ${file.name.trimEnd()}`));
      const rawRun = native(['-i', 'a.img', `/R${file.type}`, file.name, 'o.raw'], { 'a.img': unpacked(name) });
      sameBytes(raw.bytes, rawRun.read('o.raw'), `${name}: the raw ${file.name.trimEnd()}`);
      expect(raw.name === `${file.name.trimEnd()}.${file.type}`, `${name}: the raw file named ${raw.name}`);
    }
  }],

  ['a bad image shows its outcome', async (s) => {
    await s.open();
    const outcome = await s.drop('image-drop', [{ name: 'bad.img', bytes: Buffer.alloc(1234, 0xe5) }]);
    expect(outcome.bad && outcome.code === 'not_akai', `outcome ${outcome.code}`);
    expect(outcome.text.includes('This file is not an Akai disk image.'), outcome.text);
    expect(outcome.text.includes('bad.img: 1234 bytes is not the size of an Akai disk image (819200 or 1638400)'), outcome.text);
    expect(await s.page.$eval('#listing', (e) => e.hidden), 'a listing is still shown');
  }],

  ['a PC disk image, of an Akai size or in HFE, shows that it is no Akai disk', async (s) => {
    await s.open();
    for (const name of pcDisks) {
      const outcome = await s.drop('image-drop', [{ name, bytes: fs.readFileSync(unpacked(name)) }]);
      expect(outcome.bad && outcome.code === 'not_akai', `${name}: outcome ${outcome.code}`);
      expect(await s.page.$eval('#listing', (e) => e.hidden), `${name}: a listing is shown`);
    }
  }],

  ['a new blank image is the native format of its kind and density, named after its label', async (s) => {
    await s.open();
    for (const [kind, density] of [['s1000', 'dd'], ['s3000', 'hd'], ['s900', 'dd']]) {
      await s.page.select('#new-kind', kind);
      await s.page.select('#new-density', density);
      await s.page.$eval('#new-label', (e) => { e.value = 'WEB TEST'; });
      const outcome = await s.click('#new-button');
      expect(outcome.code === 'formatted', `${kind} ${density}: ${outcome.text}`);
      const wanted = native(['-i', 'n.img', '--format', kind, 'WEB TEST', '--density', density]).read('n.img');
      const made = await s.download('#save-img');
      sameBytes(made.bytes, wanted, `${kind} ${density}`);
      expect(made.name === 'web-test.img', `downloaded as ${made.name}`);
    }
  }],

  ['all as a folder is a zip of the files the native --extract writes, programs as instruments too', async (s) => {
    await s.open();
    for (const name of ['s3000_hd_stereo.img', 's1000_floppy_program.img', 's900_floppy_program.img']) {
      await s.chooseImage(gz(name));
      const zip = await s.download('#zip-button');
      const run = native(['--json', '-i', 'a.img', '--extract', 'out'], { 'a.img': unpacked(name) });
      const entries = readZip(zip.bytes);
      const names = run.json.outcome.files.map((f) => f.replace(/^out\//, ''));
      sameJson(entries.map((e) => e.name), names.map((n) => `${stem(name)}/${n}`), `the zip of ${name}`);
      for (const [i, e] of entries.entries()) sameBytes(e.bytes, run.read(`out/${names[i]}`), e.name);
    }
  }],

  ['the keyboard reaches the check, whose focus is seen against the page', async (s) => {
    await s.open();
    await s.chooseImage(gz('s3000_dd_70samples.img'));
    await s.page.focus('#zip-button');
    await s.page.keyboard.press('Tab');
    const focused = await s.page.evaluate(() => {
      const style = getComputedStyle(document.activeElement);
      return { id: document.activeElement.id, outline: style.outlineStyle, color: style.outlineColor,
        paper: getComputedStyle(document.body).backgroundColor };
    });
    expect(focused.id === 'check-button', `Tab went to ${focused.id}`);
    expect(focused.outline !== 'none', 'the focused button shows no outline');
    const ratio = contrast(focused.color, focused.paper === 'rgba(0, 0, 0, 0)' ? 'rgb(253, 253, 251)' : focused.paper);
    expect(ratio >= 3, `the focus ring's contrast is ${ratio.toFixed(2)}:1`);
    await s.page.keyboard.press('Enter');
    const outcome = await s.nextOutcome();
    expect(!outcome.bad && outcome.text.includes('The volume is consistent'), outcome.text);
    const labelled = await s.page.$$eval('input, select', (all) => all.filter((e) => !(e.labels && e.labels.length > 0) && !e.getAttribute('aria-label')).map((e) => e.id));
    expect(labelled.length === 0, `without a label: ${labelled.join(', ')}`);
  }],

  ['downloads go by the file opened or the label of a new image, a change marked once', async (s) => {
    await s.open();
    const tone = { name: 'tone.flac', bytes: read(path.join(data, 'sine440.flac')) };
    const addTone = () => s.dropSounds([tone]);
    const cases = [
      // how the image comes, what is done to it, the base name its downloads take, which
      // downloads are looked at, the native image of the change
      [() => s.chooseImage(gz('s1000_hd_3samples.img')), addTone, 's1000_hd_3samples-changed', ['hfe', 'zip', 'selected'],
        ['s1000_hd_3samples.img', ['--add', 'tone.flac']]],
      [() => s.drop('image-drop', [{ name: 'song-changed.img', bytes: read(unpacked('s1000_hd_3samples.img')) }]),
        () => s.click(button('Delete RAMP'), [{ choice: 'delete' }]), 'song-changed', [], ['s1000_hd_3samples.img', ['--delete', 'RAMP']]],
      [async () => {
        await s.page.select('#new-kind', 's1000');
        await s.page.$eval('#new-label', (e) => { e.value = 'WEB TEST'; });
        return s.click('#new-button');
      }, async () => {
        await s.page.$eval('#label-input', (e) => { e.value = 'DRUMS 2'; });
        await s.click('#label-button');
        return addTone();
      }, 'drums-2', ['zip'], null],
      [async () => {
        await s.chooseImage(gz('hd/s1000_hd_2parts.img'));
        return s.click('#disk-tree button[data-volume="A/S1 VOL ONE"]');
      }, addTone, 's1000_hd_2parts-changed', ['zip', 'selected'], ['hd/s1000_hd_2parts.img', ['--volume', 'A/S1 VOL ONE', '--add', 'tone.flac']]],
      // A hard disk as an emulator names it.
      [async () => {
        await s.drop('image-drop', [{ name: 'library.hda', bytes: read(unpacked('hd/s1000_hd_2parts.img')) }]);
        return s.click('#disk-tree button[data-volume="B/S1 PART B"]');
      }, addTone, 'library-changed', [], ['hd/s1000_hd_2parts.img', ['--volume', 'B/S1 PART B', '--add', 'tone.flac']]],
    ];
    for (const [come, act, base, looked, change] of cases) {
      await come();
      await act();
      const volume = change && change[1][0] === '--volume' ? change[1].slice(0, 2) : [];
      const saved = await s.download('#save-img');
      expect(saved.name === `${base}.img`, `${base}: the image downloads as ${saved.name}`);
      if (looked.includes('hfe')) expect((await s.download('#save-hfe')).name === `${base}.hfe`, `${base}: the .hfe`);
      const folder = `${base}${volume.length > 0 ? `-${volume[1].replace('/', '-')}` : ''}`;
      const zip = looked.includes('zip') ? await s.download('#zip-button') : null;
      if (zip) expect(zip.name === `${folder}.zip`, `${base}: the folder downloads as ${zip.name}`);
      if (looked.includes('selected')) {
        await s.page.click('#select-all');
        const some = await s.download('#selection-zip');
        expect(some.name === `${base}-selected.zip`, `${base}: the selection downloads as ${some.name}`);
      }
      if (!change) continue;
      const run = nativeAfter(change[0], change[1], { 'tone.flac': tone.bytes });
      sameBytes(saved.bytes, run.bytes, `${base}: the image`);
      if (!zip) continue;
      // What the changed image's folder holds is the native extract of the same change.
      const extracted = native(['--json', '-i', 'a.img', ...volume, '--extract', 'out'], { 'a.img': run.bytes });
      const names = extracted.json.outcome.files.map((f) => f.replace(/^out\//, ''));
      const entries = readZip(zip.bytes);
      sameJson(entries.map((e) => e.name), names.map((n) => `${folder}/${n}`), `${base}: the folder`);
      entries.forEach((e, i) => sameBytes(e.bytes, extracted.read(`out/${names[i]}`), e.name));
    }
  }],

  ['the calls throw and return the outcomes of the JSON form', async (s) => {
    await s.open();
    const image = fs.readFileSync(unpacked('s1000_hd_3samples.img'));
    const missing = await s.api('exportWav', image, 'NO SUCH');
    const run = native(['--json', '-i', 'a.img', 'NO SUCH', 'o.wav'], { 'a.img': image });
    sameJson(missing.thrown, run.json.outcome, 'a missing sample');
    const added = await s.api('add', image, [{ name: 'junk.wav', bytes: junk }]);
    expect(added.value.outcome.code === 'sound_unreadable', `add: ${added.value.outcome.code}`);
    sameBytes(added.value.image, image, 'the image of a failed add');
    const raw = await s.api('exportRaw', image, 'NOISE');
    sameBytes(raw.value, native(['-i', 'a.img', '/RS', 'NOISE', 'o.raw'], { 'a.img': image }).read('o.raw'), 'raw');
    const check = await s.api('check', image);
    expect(check.value.consistent && check.value.problems.length === 0, JSON.stringify(check.value));
    expect((await s.api('list', Buffer.alloc(10))).thrown.code === 'not_akai', 'a 10-byte image');
    expect((await s.api('convert', image, 'zip')).thrown.code === 'usage', 'convert to zip');
    const renamed = await s.api('rename', image, 'NOISE', 'SINE440');
    sameJson(renamed.thrown, native(['--json', '-i', 'a.img', '--rename', 'NOISE', 'SINE440'], { 'a.img': image }).json.outcome, 'a name taken');
    expect((await s.api('remove', image, ['NOISE', 'NO SUCH'])).thrown.code === 'file_not_found', 'a delete of a name not there');
    const partial = await s.api('extract', damagedImage(), { partial: true });
    sameJson(partial.value.failures.map((f) => [f.file, f.code]), [['NOISE.wav', 'file_damaged']], 'the failures of a partial extract');
    expect((await s.api('extract', damagedImage())).thrown.code === 'extract_incomplete', 'an extract that is not whole');
  }],
];

// ---- the run ----

// TOVIX_WEB_TESTS (a pattern of titles) and TOVIX_WEB_BROWSERS (of browser names) run a part of
// the suite while working on the page.
const chosen = (list, variable, name) => (process.env[variable] ? list.filter((x) => new RegExp(process.env[variable]).test(name(x))) : list);

async function main() {
  const server = await serve();
  const origins = [
    { name: 'file', url: `file://${pagePath}` },
    { name: 'http', url: `http://127.0.0.1:${server.address().port}/tovix.html` },
  ];
  let passed = 0;
  let failed = 0;
  for (const browser of chosen(browsers, 'TOVIX_WEB_BROWSERS', (b) => b.name)) {
    let instance;
    try {
      instance = await browser.launch();
    } catch (error) {
      console.log(`FAIL ${browser.name}: cannot start: ${error.message}`);
      failed += tests.length * origins.length;
      continue;
    }
    for (const origin of origins) {
      for (const [title, run] of chosen(tests, 'TOVIX_WEB_TESTS', (t) => t[0])) {
        const page = await instance.newPage();
        await page.setViewport({ width: 1100, height: 1400 });
        await page.evaluateOnNewDocument(catchDownloads, digestPiece);
        const outside = [];
        page.on('request', (request) => {
          const url = request.url();
          if (url !== origin.url && !/^(data|blob):/.test(url)) outside.push(url);
        });
        const errors = [];
        page.on('pageerror', (error) => errors.push(String(error.message || error)));
        const name = `${browser.name} ${origin.name}: ${title}`;
        const began = Date.now();
        try {
          const session = new Session(page, origin.url);
        await run(session);
        await session.accessible('the state the test ends in');
          expect(errors.length === 0, `errors on the page: ${errors.join('; ')}`);
          expect(outside.length === 0, `the page fetched ${outside.join(', ')}`);
          console.log(`ok   ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
          ++passed;
        } catch (error) {
          fs.mkdirSync(failures, { recursive: true });
          const shot = path.join(failures, `${browser.name}-${origin.name}-${title.replace(/[^a-z0-9]+/gi, '-')}.png`);
          await page.screenshot({ path: shot, fullPage: true }).catch(() => {});
          console.log(`FAIL ${name}\n     ${String(error.message).split('\n').join('\n     ')}\n     screenshot: ${shot}`);
          ++failed;
        }
        await page.close();
      }
    }
    await instance.close();
  }
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.log(`FAIL the suite: ${error.stack || error}`);
  console.log('0 passed, 1 failed');
  process.exit(1);
});
