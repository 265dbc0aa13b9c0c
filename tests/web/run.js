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
  if (!fs.existsSync(file)) fs.writeFileSync(file, zlib.gunzipSync(fs.readFileSync(path.join(data, `${name}.gz`))));
  return file;
}
const images = fs.readdirSync(data).filter((n) => /\.(img|hfe)\.gz$/.test(n)).map((n) => n.replace(/\.gz$/, '')).sort();
// The PC disks among them (a FAT floppy of an Akai size, an HFE of a PC disk) must be refused.
const pcDisks = images.filter((n) => n.startsWith('pc_'));
const fixtures = images.filter((n) => !n.startsWith('pc_'));

// The native tool run in a folder of its own holding `files` ({name: bytes or path}).
function native(args, files = {}) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  for (const [name, from] of Object.entries(files)) {
    fs.writeFileSync(path.join(dir, name), typeof from === 'string' ? fs.readFileSync(from) : from);
  }
  let out = '';
  try {
    out = execFileSync(nativeTool, args, { cwd: dir, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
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
// The native WAV of every sample of a fixture, and of every pair as one stereo file, made once.
const wavsOf = new Map();
function nativeWavs(name) {
  if (!wavsOf.has(name)) {
    const file = unpacked(name);
    const listed = native(['--json', '-i', name], { [name]: file }).json.volume;
    const wavs = [];
    for (const f of listed.files.filter((x) => x.type === 'S')) {
      for (const stereo of f.sample && f.sample.partner ? [false, true] : [false]) {
        const run = native([...(stereo ? ['--stereo'] : []), '-i', name, f.name, 'out.wav'], { [name]: file });
        wavs.push({ sample: f.name, stereo, bytes: run.read('out.wav') });
        fs.rmSync(run.dir, { recursive: true });
      }
    }
    wavsOf.set(name, wavs);
  }
  return wavsOf.get(name);
}
const soundFiles = Object.fromEntries(sounds.map((s) => [s.name, s.from]));
const junk = Buffer.from('this is no sound file at all\n');

// ---- the page ----

const chromiumArgs = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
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
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        response.end(fs.readFileSync(pagePath));
      } else {
        response.writeHead(404);
        response.end();
      }
    });
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

// Downloads the page makes (a link to a blob clicked), kept as base64 in window.__downloads.
const catchDownloads = () => {
  window.__downloads = [];
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.download || !this.href.startsWith('blob:')) return click.call(this);
    const entry = { name: this.download, data: null };
    window.__downloads.push(entry);
    fetch(this.href).then((r) => r.arrayBuffer()).then((buffer) => {
      const bytes = new Uint8Array(buffer);
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      entry.data = btoa(text);
    });
  };
};

class Session {
  constructor(page, url) {
    this.page = page;
    this.url = url;
  }

  async open() {
    await this.page.goto(this.url);
    await this.page.waitForSelector('body[data-ready]');
    this.seq = await this.outcomeSeq();
  }

  outcomeSeq() { return this.page.$eval('#outcome', (e) => Number(e.dataset.seq || 0)); }

  // Waits for the page's next outcome and answers it: code, the text shown.
  async nextOutcome() {
    await this.page.waitForFunction((seq) => Number(document.getElementById('outcome').dataset.seq || 0) > seq, {}, this.seq);
    this.seq = await this.outcomeSeq();
    return this.page.$eval('#outcome', (e) => ({ code: e.dataset.code, text: e.innerText, bad: e.classList.contains('bad') }));
  }

  async chooseImage(file) {
    const input = await this.page.$('#image-input');
    await input.uploadFile(file);
    return this.nextOutcome();
  }

  async chooseSounds(files) {
    const input = await this.page.$('#sound-input');
    await input.uploadFile(...files);
    return this.nextOutcome();
  }

  // Files dropped on the zone `id`, as a drag from the desktop drops them.
  async drop(id, files) {
    const encoded = files.map((f) => ({ name: f.name, data: Buffer.from(f.bytes).toString('base64') }));
    await this.page.evaluate((zoneId, list) => {
      const transfer = new DataTransfer();
      for (const f of list) transfer.items.add(new File([Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0))], f.name));
      const zone = document.getElementById(zoneId);
      zone.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, id, encoded);
    return this.nextOutcome();
  }

  dropSounds(files) { return this.drop('sound-drop', files); }

  // Clicks and answers the file the page then downloads.
  async download(selector) {
    const count = await this.page.evaluate(() => window.__downloads.length);
    await this.page.click(selector);
    await this.page.waitForFunction((n) => window.__downloads.length > n && window.__downloads[n].data !== null, {}, count);
    const entry = await this.page.evaluate((n) => window.__downloads[n], count);
    return { name: entry.name, bytes: Buffer.from(entry.data, 'base64') };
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

const tests = [
  ['every fixture lists as the native JSON form lists it', async (s) => {
    await s.open();
    for (const name of fixtures) {
      const file = unpacked(name);
      const got = await s.api('list', { name, bytes: fs.readFileSync(file) });
      sameJson(got.value, native(['--json', '-i', name], { [name]: file }).json.volume, name);
    }
  }],

  ['the page opened lists s1000_hd_3samples in its table', async (s) => {
    await s.open();
    const outcome = await s.chooseImage(path.join(data, 's1000_hd_3samples.img.gz'));
    expect(!outcome.bad, `opening failed: ${outcome.text}`);
    const rows = await s.page.$$eval('#listing tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 6).map((c) => c.textContent)));
    sameJson(rows, [['SINE440', 'S', '4560', '22050 Hz', '', ''], ['NOISE', 'S', '44250', '44100 Hz', '', ''],
      ['RAMP', 'S', '2150', '32000 Hz', '', '']], 'the table');
  }],

  ['every sample exports to the native WAV, pairs as stereo too', async (s) => {
    await s.open();
    for (const name of fixtures) {
      const wanted = nativeWavs(name);
      const got = await s.page.evaluate((encoded, asked) => {
        const image = Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0));
        return asked.map(({ sample, stereo }) => {
          const bytes = window.tovix.exportWav(image, sample, { stereo });
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          return btoa(text);
        });
      }, fs.readFileSync(unpacked(name)).toString('base64'), wanted.map(({ sample, stereo }) => ({ sample, stereo })));
      wanted.forEach((w, i) => sameBytes(Buffer.from(got[i], 'base64'), w.bytes, `${name} ${w.sample}${w.stereo ? ' stereo' : ''}`));
    }
  }],

  ['a WAV button downloads the native WAV', async (s) => {
    await s.open();
    await s.chooseImage(path.join(data, 's1000_hd_stereo.img.gz'));
    const mono = await s.download('#listing tbody tr:nth-child(1) button');
    const file = unpacked('s1000_hd_stereo.img');
    const first = native(['--json', '-i', 'a.img'], { 'a.img': file }).json.volume.files[0].name;
    sameBytes(mono.bytes, native(['-i', 'a.img', first, 'o.wav'], { 'a.img': file }).read('o.wav'), 'mono WAV');
    const stereo = await s.download('#listing tbody tr:nth-child(1) button:nth-of-type(2)');
    sameBytes(stereo.bytes, native(['--stereo', '-i', 'a.img', first, 'o.wav'], { 'a.img': file }).read('o.wav'), 'stereo WAV');
    expect(/\.wav$/.test(mono.name) && /\.wav$/.test(stereo.name), `file names ${mono.name}, ${stereo.name}`);
  }],

  ['sound files dropped on an image give the image the native --add gives', async (s) => {
    await s.open();
    for (const name of ['s1000_dd_empty.img', 's3000_hd_3samples.img', 's1000_hd_3samples.hfe']) {
      await s.chooseImage(path.join(data, `${name}.gz`));
      const outcome = await s.dropSounds(sounds.map((f) => ({ name: f.name, bytes: fs.readFileSync(f.from) })));
      const run = native(['--json', '-i', name, '--add', ...sounds.map((f) => f.name)], { [name]: unpacked(name), ...soundFiles });
      expect(outcome.code === run.json.outcome.code && !outcome.bad, `${name}: outcome ${outcome.code}: ${outcome.text}`);
      const hfe = name.endsWith('.hfe');
      const same = await s.download(hfe ? '#save-hfe' : '#save-img');
      sameBytes(same.bytes, run.read(name), `${name} after the add`);
      // The other format is the native --convert of the same image.
      const other = hfe ? 'img' : 'hfe';
      const converted = native(['-i', name, '--convert', `out.${other}`], { [name]: run.read(name) }).read(`out.${other}`);
      sameBytes((await s.download(`#save-${other}`)).bytes, converted, `${name} as .${other}`);
    }
  }],

  ['a bad image shows its outcome', async (s) => {
    await s.open();
    const outcome = await s.drop('image-drop', [{ name: 'bad.img', bytes: Buffer.alloc(1234, 0xe5) }]);
    expect(outcome.bad && outcome.code === 'not_akai', `outcome ${outcome.code}`);
    expect(outcome.text.includes('Disk in drive A: is not Akai format!'), outcome.text);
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

  ['a bad sound file shows its outcome and leaves the image as it was', async (s) => {
    await s.open();
    await s.chooseImage(path.join(data, 's1000_hd_3samples.img.gz'));
    const junkFile = path.join(work, 'junk.wav');
    fs.writeFileSync(junkFile, junk);
    const outcome = await s.chooseSounds([path.join(data, 'sine440.wav'), junkFile]);
    const run = native(['--json', '-i', 'a.img', '--add', 'sine440.wav', 'junk.wav'],
      { 'a.img': unpacked('s1000_hd_3samples.img'), 'sine440.wav': path.join(data, 'sine440.wav'), 'junk.wav': junk });
    expect(outcome.bad && outcome.code === run.json.outcome.code, `outcome ${outcome.code}, native ${run.json.outcome.code}`);
    expect(outcome.text.includes(run.json.outcome.message), `${outcome.text} lacks ${run.json.outcome.message}`);
    expect(outcome.text.includes(run.json.outcome.reason), `${outcome.text} lacks ${run.json.outcome.reason}`);
    sameBytes((await s.download('#save-img')).bytes, fs.readFileSync(unpacked('s1000_hd_3samples.img')), 'the image');
    expect((await s.page.$eval('#save-state', (e) => e.textContent)).includes('as it was opened'), 'the image is marked changed');
  }],

  ['a new blank image is the native format of its kind and density', async (s) => {
    await s.open();
    for (const [kind, density] of [['s1000', 'dd'], ['s3000', 'hd'], ['s900', 'dd']]) {
      await s.page.select('#new-kind', kind);
      await s.page.select('#new-density', density);
      await s.page.$eval('#new-label', (e) => { e.value = 'WEB TEST'; });
      await s.page.click('#new-button');
      const outcome = await s.nextOutcome();
      expect(outcome.code === 'formatted', `${kind} ${density}: ${outcome.text}`);
      const wanted = native(['-i', 'n.img', '--format', kind, 'WEB TEST', '--density', density]).read('n.img');
      sameBytes((await s.download('#save-img')).bytes, wanted, `${kind} ${density}`);
    }
  }],

  ['all as a folder is a zip of the files the native --extract writes', async (s) => {
    await s.open();
    await s.chooseImage(path.join(data, 's3000_hd_stereo.img.gz'));
    const zip = await s.download('#zip-button');
    const run = native(['--json', '-i', 'a.img', '--extract', 'out'], { 'a.img': unpacked('s3000_hd_stereo.img') });
    const entries = readZip(zip.bytes);
    const names = run.json.outcome.files.map((f) => f.replace(/^out\//, ''));
    sameJson(entries.map((e) => e.name), names.map((n) => `s3000_hd_stereo/${n}`), 'the zip');
    for (const [i, e] of entries.entries()) sameBytes(e.bytes, run.read(`out/${names[i]}`), e.name);
  }],

  ['the keyboard reaches the check, whose focus is seen', async (s) => {
    await s.open();
    await s.chooseImage(path.join(data, 's3000_dd_70samples.img.gz'));
    await s.page.focus('#zip-button');
    await s.page.keyboard.press('Tab');
    const focused = await s.page.evaluate(() => ({ id: document.activeElement.id, outline: getComputedStyle(document.activeElement).outlineStyle }));
    expect(focused.id === 'check-button', `Tab went to ${focused.id}`);
    expect(focused.outline !== 'none', 'the focused button shows no outline');
    await s.page.keyboard.press('Enter');
    const outcome = await s.nextOutcome();
    expect(!outcome.bad && outcome.text.includes('Volume is consistent'), outcome.text);
    const labelled = await s.page.$$eval('input, select', (all) => all.filter((e) => !(e.labels && e.labels.length > 0)).map((e) => e.id));
    expect(labelled.length === 0, `without a label: ${labelled.join(', ')}`);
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
  }],
];

// ---- the run ----

async function main() {
  const server = await serve();
  const origins = [
    { name: 'file', url: `file://${pagePath}` },
    { name: 'http', url: `http://127.0.0.1:${server.address().port}/tovix.html` },
  ];
  let passed = 0;
  let failed = 0;
  for (const browser of browsers) {
    let instance;
    try {
      instance = await browser.launch();
    } catch (error) {
      console.log(`FAIL ${browser.name}: cannot start: ${error.message}`);
      failed += tests.length * origins.length;
      continue;
    }
    for (const origin of origins) {
      for (const [title, run] of tests) {
        const page = await instance.newPage();
        await page.setViewport({ width: 1100, height: 1400 });
        await page.evaluateOnNewDocument(catchDownloads);
        const outside = [];
        page.on('request', (request) => {
          const url = request.url();
          if (url !== origin.url && !/^(data|blob):/.test(url)) outside.push(url);
        });
        const errors = [];
        page.on('pageerror', (error) => errors.push(String(error.message || error)));
        const name = `${browser.name} ${origin.name}: ${title}`;
        try {
          await run(new Session(page, origin.url));
          expect(errors.length === 0, `errors on the page: ${errors.join('; ')}`);
          expect(outside.length === 0, `the page fetched ${outside.join(', ')}`);
          console.log(`ok   ${name}`);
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
