// window.tovix: the page's one way into the module, and the one the browser tests drive. Each
// call puts its image and sound files into the module's memory file system, runs the tool on
// the command line of the JSON form and reads what it wrote.
'use strict';
(function () {
  const work = '/tovix';  // the folder of one call; emptied before and after it

  // An outcome the tool gave (or, with code "usage", a call it could not run), thrown.
  class TovixError extends Error {
    constructor(outcome) {
      super(outcome.message || outcome.reason || outcome.code);
      this.name = 'TovixError';
      this.code = outcome.code;
      this.outcome = outcome;
    }
  }

  // A command line the tool would not run, with what it said on standard error.
  const usageError = (err) => new TovixError({ code: 'usage', success: false, message: String(err).replace(/^tovix: /, ''), files: [], failures: [] });

  function start(module) {
    const FS = module.FS;
    FS.mkdir(work);
    FS.chdir(work);

    function clear(folder = work) {
      for (const name of FS.readdir(folder)) {
        if (name === '.' || name === '..') continue;
        const path = `${folder}/${name}`;
        if (FS.isDir(FS.stat(path).mode)) {
          clear(path);
          FS.rmdir(path);
        } else {
          FS.unlink(path);
        }
      }
    }

    // A file name of the PC for the memory file system: the name without its folders, never "."
    // or "..".
    function baseName(name) {
      const base = String(name || '').split(/[\\/]/).pop();
      return base === '' || base === '.' || base === '..' ? 'file' : base;
    }

    function bytesOf(data) {
      if (data instanceof Uint8Array) return data;
      if (data instanceof ArrayBuffer) return new Uint8Array(data);
      if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
      throw new TypeError('bytes must be a Uint8Array or an ArrayBuffer');
    }

    // The image of a call: bytes, or {name, bytes} to have the tool's messages name it.
    function putImage(image, taken) {
      const given = image && image.bytes !== undefined ? image : { name: 'disk.img', bytes: image };
      let name = baseName(given.name);
      if (taken.has(name)) name = `disk-${name}`;
      FS.writeFile(name, bytesOf(given.bytes));
      return name;
    }

    // One run of the tool: its exit status, the JSON it printed and what it said on standard
    // error. A run that printed no JSON (a command line it would not run) is thrown.
    const runTool = tovixRunner(module);
    function run(args) {
      const result = runTool(args);
      if (!result.json || !result.json.outcome) throw usageError(result.err);
      return result;
    }

    // A call: the files put in, the run, the files it wrote read back, the folder emptied.
    function call(files, makeArgs, collect) {
      clear();
      try {
        const taken = new Set();
        for (const file of files) {
          const name = baseName(file.name);
          FS.writeFile(name, bytesOf(file.bytes));
          taken.add(name);
        }
        const args = makeArgs(taken);
        const result = run(args);
        return collect(result, (name) => FS.readFile(name));
      } finally {
        clear();
      }
    }

    function failed(result) {
      if (!result.json.outcome.success) throw new TovixError(result.json.outcome);
    }

    // `-i IMAGE`, and `--volume` when the call names a volume of a hard disk or CD.
    function imageArgs(image, taken, options) {
      const args = ['-i', putImage(image, taken)];
      if (options && options.volume) args.push('--volume', String(options.volume));
      return args;
    }

    function list(image, options = {}) {
      return call([], (taken) => ['--json', ...imageArgs(image, taken, options)], (result) => {
        failed(result);
        return result.json.volume;
      });
    }

    // What the image holds: {volume} of a floppy, {disk} of a hard disk or CD, whose volumes
    // the other calls reach by {volume: "LETTER/NAME"}.
    function examine(image) {
      return call([], (taken) => ['--json', ...imageArgs(image, taken)], (result) => {
        failed(result);
        return result.json.disk ? { disk: result.json.disk } : { volume: result.json.volume };
      });
    }

    function exportWav(image, name, options = {}) {
      return call([], (taken) => {
        const args = ['--json'];
        if (options.stereo) args.push('--stereo');
        return [...args, ...imageArgs(image, taken, options), String(name), 'export.wav'];
      }, (result, readBack) => {
        failed(result);
        return readBack('export.wav');
      });
    }

    function exportRaw(image, name, options = {}) {
      let type = options.type;
      if (!type) {
        const volume = list(image, options);
        const wanted = String(name).trimEnd();
        const file = volume.files.find((f) => f.name.trimEnd() === wanted);
        type = file ? file.type : 'S';
      }
      return call([], (taken) => ['--json', ...imageArgs(image, taken, options), `/R${type}`, String(name), 'export.raw'],
        (result, readBack) => {
          failed(result);
          return readBack('export.raw');
        });
    }

    // Every file of the volume as the native --extract writes it into a folder: samples as WAV
    // (a pair as one stereo WAV), other files raw, and volume.txt, the listing. With `partial`,
    // an extract that wrote some files but not all answers {files, failures, outcome}: the files
    // it wrote, and each one it could not, by its name in the folder.
    function extracted(result, options) {
      const inFolder = (path) => String(path).replace(/^extract\//, '');
      const outcome = result.json.outcome;
      const some = options.partial && outcome.code === 'extract_incomplete';
      if (!some) failed(result);
      const files = outcome.files.map((path) => ({ name: inFolder(path), bytes: result.readBack(path) }));
      if (!options.partial) return files;
      const failures = outcome.failures.map((f) => ({ ...f, file: inFolder(f.file) }));
      return { files, failures, outcome };
    }

    function extract(image, options = {}) {
      return call([], (taken) => ['--json', ...imageArgs(image, taken, options), '--extract', 'extract'],
        (result, readBack) => extracted({ ...result, readBack }, options));
    }

    // A job that changes the image in place: {image, outcome} when it succeeded, the outcome
    // thrown when not (and then nothing was changed).
    function change(image, options, makeArgs) {
      let imageName;
      return call([], (taken) => {
        imageName = putImage(image, taken);
        return ['--json', ...makeArgs(['-i', imageName, ...(options.volume ? ['--volume', String(options.volume)] : [])])];
      }, (result, readBack) => {
        failed(result);
        return { image: readBack(imageName), outcome: result.json.outcome };
      });
    }

    // Whole names only; with `stereo` each name is the base name of a pair, both halves go.
    function remove(image, names, options = {}) {
      const list = [].concat(names).map(String);
      return change(image, options, (at) => [...(options.stereo ? ['--stereo'] : []), ...at, '--delete', ...list, '--']);
    }

    function rename(image, from, to, options = {}) {
      return change(image, options, (at) => [...(options.stereo ? ['--stereo'] : []), ...at, '--rename', String(from), String(to)]);
    }

    function relabel(image, label, options = {}) {
      return change(image, options, (at) => [...at, '--label', String(label ?? '')]);
    }

    // The image comes back changed only when every file went on; otherwise as it was given.
    // `beside` are files put in the folder but not named on the command line: the samples an
    // SFZ file or a Decent Sampler preset among `files` names. `program` names a program made of
    // the sound files added, by their root notes.
    function add(image, files, options = {}) {
      let imageName;
      return call([...files, ...(options.beside || [])], (taken) => {
        imageName = putImage(image, taken);
        const volume = options.volume ? ['--volume', String(options.volume)] : [];
        const program = options.program ? ['--program', String(options.program)] : [];
        return ['--json', '-i', imageName, ...volume, '--add', ...files.map((f) => baseName(f.name)), ...program];
      }, (result, readBack) => {
        const outcome = result.json.outcome;
        const given = image && image.bytes !== undefined ? image.bytes : image;
        return { image: outcome.success ? readBack(imageName) : bytesOf(given), outcome };
      });
    }

    function format(kind, density, label) {
      return call([], () => ['--json', '-i', 'new.img', '--format', String(kind), String(label ?? ''),
        '--density', String(density)], (result, readBack) => {
        failed(result);
        return readBack('new.img');
      });
    }

    // The problems of the volume, one text each; throws when it cannot be loaded.
    function checked(result) {
      const outcome = result.json.outcome;
      if (!outcome.success && outcome.code !== 'inconsistent') throw new TovixError(outcome);
      return { consistent: outcome.success, problems: result.json.problems || [], outcome };
    }

    function check(image, options = {}) {
      return call([], (taken) => ['--json', '--check', ...imageArgs(image, taken, options)], checked);
    }

    function convert(image, to) {
      const kind = String(to).toLowerCase();
      if (kind !== 'img' && kind !== 'hfe') {
        throw new TovixError({ code: 'usage', success: false, message: `no image format "${to}": img or hfe`, files: [], failures: [] });
      }
      const target = `converted.${kind}`;
      return call([], (taken) => ['--json', '-i', putImage(image, taken), '--convert', target], (result, readBack) => {
        failed(result);
        return readBack(target);
      });
    }

    // ---- an image too large to copy: its jobs in the worker ----

    // The worker's script: the module's, the runner's, the image folder's and its own, as the
    // page holds them.
    let workerUrl = null;
    function workerSource() {
      if (!workerUrl) {
        const text = ['tovix-web.js', 'tovix-run.js', 'image-fs.js', 'tovix-worker.js'].map((name) => {
          const script = document.querySelector(`script[data-src="${name}"]`);
          if (!script) throw new Error(`the page holds no ${name}`);
          return script.textContent;
        });
        workerUrl = URL.createObjectURL(new Blob([text.join('\n;\n')], { type: 'text/javascript' }));
      }
      return workerUrl;
    }

    // A worker of the module and the runs asked of it: `request` sends one and answers a
    // promise; `ended` rejects every run under way with `error` and ends the worker, and the next
    // request starts another. A run on a large image names the version of it it works on ({file,
    // name, size, pieces}: the File with the pieces a job changed over it); the worker is sent
    // the pieces only when it holds another version. A run with `changes` that succeeds answers
    // the version it made as `changed`.
    function workerClient() {
      let worker = null;
      let next = 0;
      let holds = null;  // the version of the image the worker holds
      const pending = new Map();
      const state = { heap: 0 };
      function ended(error) {
        for (const { reject } of pending.values()) reject(error);
        pending.clear();
        if (worker) worker.terminate();
        worker = null;
        holds = null;
      }

      function start() {
        worker = new Worker(workerSource());
        worker.onmessage = ({ data }) => {
          const job = pending.get(data.id);
          if (!job) return;
          if (data.progress !== undefined) {
            if (job.onProgress) job.onProgress(data.progress);
            return;
          }
          if (data.file !== undefined) {
            job.received.push([data.file.name, job.keep ? job.keep(data.file.bytes) : data.file.bytes]);
            return;
          }
          pending.delete(data.id);
          if (data.failed !== undefined) {
            holds = null;
            job.reject(new Error(data.failed));
            return;
          }
          state.heap = data.heap;
          let changed = null;
          if (data.changed && job.image) {
            changed = { file: job.image.file, name: job.image.name, size: data.changed.size, pieces: data.changed.pieces };
            holds = changed;
          }
          if (!data.result.json || !data.result.json.outcome) {
            job.reject(usageError(data.result.err));
            return;
          }
          const files = new Map([...job.received, ...data.files.map((f) => [f.name, f.bytes])]);
          job.resolve({ json: data.result.json, readBack: (name) => files.get(name), changed });
        };
        worker.onerror = (event) => {
          event.preventDefault();
          ended(new Error(event.message || 'the worker stopped'));
        };
      }

      // `keep` turns each file an extract wrote, as it comes, into what readBack answers for it.
      function request(args, { read, folder, count, onProgress, put, image, changes, keep } = {}) {
        if (!worker) start();
        const id = ++next;
        let sent;
        if (image) {
          sent = { name: image.name, file: image.file, size: image.size, changes: Boolean(changes) };
          if (holds !== image) sent.pieces = image.pieces;
          holds = image;
        }
        return new Promise((resolve, reject) => {
          pending.set(id, { resolve, reject, onProgress, image, keep, received: [] });
          worker.postMessage({ id, image: sent, args, read, folder, count, put });
        });
      }

      return { request, ended, busy: () => pending.size > 0, heap: () => state.heap };
    }

    const cancelled = (why) => new TovixError({ code: 'cancelled', success: false, message: why, files: [], failures: [] });

    // The bytes of a version of a large image, as a Blob: slices of its File with the pieces
    // changed between them, never read into memory.
    function versionBlob(version) {
      const parts = [];
      let at = 0;
      const fromFile = (end) => {
        if (end <= at) return;
        const inFile = Math.min(end, version.file.size);
        if (inFile > at) parts.push(version.file.slice(at, inFile));
        if (end > inFile) parts.push(new Uint8Array(end - Math.max(at, inFile)));
      };
      for (const piece of version.pieces) {
        fromFile(piece.at);
        parts.push(piece.bytes);
        at = piece.at + piece.bytes.length;
      }
      fromFile(version.size);
      return new Blob(parts, { type: 'application/octet-stream' });
    }

    // An image read from its File as the jobs need it, in a worker of its own. The calls are
    // those of a copied image, with the image left out, and answer promises. The jobs that
    // change it answer {image, outcome} as on a copied image, `image` being a new version of it,
    // which keep() makes the one the calls work on and blob() downloads. `cancel` ends the job
    // under way (it rejects with code "cancelled"); the next call starts a new worker.
    function openLarge(file) {
      const path = `/image/${file.name}`;
      const { request, ended, busy, heap } = workerClient();
      let kept = { file, name: file.name, size: file.size, pieces: [] };
      const ask = (args, options = {}) => request(args, { ...options, image: kept });
      const at = (options = {}) => ['-i', path, ...(options.volume ? ['--volume', String(options.volume)] : [])];
      async function listed(options) {
        const result = await ask(['--json', ...at(options)]);
        failed(result);
        return result.json;
      }
      async function changeLarge(options, args) {
        const result = await ask(['--json', ...args(at(options))], { changes: true });
        failed(result);
        return { image: madeVersion(result), outcome: result.json.outcome };
      }
      // The version a change that succeeded made.
      function madeVersion(result) {
        if (!result.changed) throw new Error(`the worker kept no new version of ${file.name}`);
        return result.changed;
      }
      return {
        name: file.name,
        size: file.size,
        // The bytes of the module's memory in the worker, after its last job.
        heapBytes: heap,
        examine: async () => {
          const json = await listed({});
          return json.disk ? { disk: json.disk } : { volume: json.volume };
        },
        list: async (options = {}) => (await listed(options)).volume,
        exportWav: async (name, options = {}) => {
          const result = await ask(['--json', ...(options.stereo ? ['--stereo'] : []), ...at(options), String(name), 'export.wav'],
            { read: ['export.wav'] });
          failed(result);
          return result.readBack('export.wav');
        },
        exportRaw: async (name, options = {}) => {
          const result = await ask(['--json', ...at(options), `/R${options.type || 'S'}`, String(name), 'export.raw'],
            { read: ['export.raw'] });
          failed(result);
          return result.readBack('export.raw');
        },
        // As extract above; `onProgress` hears the count of files written so far, and
        // `options.keep`, when given, turns each file's bytes as they come into what `bytes` is.
        extract: async (options = {}) => {
          const result = await ask(['--json', ...at(options), '--extract', 'extract'],
            { read: 'outcome', folder: 'extract', count: true, onProgress: options.onProgress, keep: options.keep });
          return extracted(result, options);
        },
        check: async (options = {}) => checked(await ask(['--json', '--check', ...at(options)])),
        remove: (names, options = {}) => changeLarge(options, (where) =>
          [...(options.stereo ? ['--stereo'] : []), ...where, '--delete', ...[].concat(names).map(String), '--']),
        rename: (from, to, options = {}) => changeLarge(options, (where) =>
          [...(options.stereo ? ['--stereo'] : []), ...where, '--rename', String(from), String(to)]),
        relabel: (label, options = {}) => changeLarge(options, (where) => [...where, '--label', String(label ?? '')]),
        // As add above, with `options.onProgress` hearing the count of the sound files read so far.
        add: async (files, options = {}) => {
          const put = [...files, ...(options.beside || [])].map((f) => ({ name: baseName(f.name), bytes: bytesOf(f.bytes) }));
          const names = files.map((f) => baseName(f.name));
          const program = options.program ? ['--program', String(options.program)] : [];
          const result = await ask(['--json', ...at(options), '--add', ...names, ...program],
            { put, changes: true, count: { read: names }, onProgress: options.onProgress });
          const outcome = result.json.outcome;
          return { image: outcome.success ? madeVersion(result) : kept, outcome };
        },
        keep: (version) => {
          kept = version;
        },
        blob: () => versionBlob(kept),
        cancel: () => {
          if (busy()) ended(cancelled('the job was stopped'));
        },
        close: () => ended(cancelled('the image was closed')),
      };
    }

    // add, run in a worker so that the page goes on meanwhile: a promise of what add answers.
    // `options.onProgress` hears the count of the sound files read so far; cancelAdd() stops the
    // add under way (it rejects with code "cancelled"), and the image given is as it was.
    let adder = null;
    async function addInWorker(image, files, options = {}) {
      adder = adder || workerClient();
      const given = image && image.bytes !== undefined ? image : { name: 'disk.img', bytes: image };
      const put = [...files, ...(options.beside || [])].map((f) => ({ name: baseName(f.name), bytes: bytesOf(f.bytes) }));
      const taken = new Set(put.map((f) => f.name));
      let imageName = baseName(given.name);
      if (taken.has(imageName)) imageName = `disk-${imageName}`;
      put.push({ name: imageName, bytes: bytesOf(given.bytes) });
      const names = files.map((f) => baseName(f.name));
      const volume = options.volume ? ['--volume', String(options.volume)] : [];
      const program = options.program ? ['--program', String(options.program)] : [];
      const result = await adder.request(['--json', '-i', imageName, ...volume, '--add', ...names, ...program],
        { put, read: [imageName], count: { read: names }, onProgress: options.onProgress });
      const outcome = result.json.outcome;
      return { image: outcome.success ? result.readBack(imageName) : bytesOf(given.bytes), outcome };
    }
    function cancelAdd() {
      if (adder && adder.busy()) adder.ended(cancelled('the add was stopped'));
    }

    window.tovix = { list, openLarge, addInWorker, cancelAdd, examine, exportWav, exportRaw, extract, add, remove, rename, relabel, format, check, convert, TovixError };
    window.dispatchEvent(new Event('tovixready'));
  }

  // createTovixModule comes from the module's own script, put before this one.
  createTovixModule().then(start, (error) => {
    window.tovixFailed = String(error);
    window.dispatchEvent(new Event('tovixfailed'));
  });
})();
