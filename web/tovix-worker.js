// The module's worker: for an image too large to copy into memory, the image's File is put in
// the image folder (tovixImageFs) and read in pieces as a run reads it, never whole, with the
// pages the page's jobs changed over it; for an add of many files, the image and the files are
// put in its memory. Each request is one run of the tool; the files it names are read back and
// sent, and a count of the files it has opened is sent as it goes. The files of an extract are
// sent as the run finishes each, so that the worker holds about one at a time. The page stops a
// run by ending the worker.
'use strict';
(function () {
  const work = '/tovix';
  const images = '/image';
  const started = createTovixModule().then((module) => {
    const FS = module.FS;
    const imageFs = tovixImageFs(FS);
    FS.mkdir(images);
    FS.mount(imageFs.type, {}, images);
    FS.mkdir(work);
    FS.chdir(work);
    return { module, FS, imageFs, run: tovixRunner(module) };
  });

  function clear(FS, folder) {
    for (const name of FS.readdir(folder)) {
      if (name === '.' || name === '..') continue;
      const path = `${folder}/${name}`;
      if (FS.isDir(FS.stat(path).mode)) {
        clear(FS, path);
        FS.rmdir(path);
      } else {
        FS.unlink(path);
      }
    }
  }

  // The files a run opens, counted as each is opened first, told to the page: with `count`
  // true, those it writes in the folder of a call (an extract writes them in a folder of its own
  // there, renamed when whole); with {read: names}, those of `names` it reads.
  function counting(FS, id, count, run) {
    const open = FS.open;
    const seen = new Set();
    const wanted = count.read ? new Set(count.read.map((name) => `${work}/${name}`)) : null;
    const counts = (path, writes) => (wanted ? wanted.has(path) && !writes : path.startsWith(`${work}/`) && writes);
    FS.open = function (path, flags, ...rest) {
      const stream = open.call(this, path, flags, ...rest);
      const name = stream && stream.path;
      if (name && !seen.has(name) && counts(name, (stream.flags & 3) !== 0)) {
        seen.add(name);
        self.postMessage({ id, progress: seen.size });
      }
      return stream;
    };
    try {
      return run();
    } finally {
      FS.open = open;
    }
  }

  // The files an extract into `folder` writes, each sent as soon as the run closes it and
  // emptied where it lies: its name stays, for the run and its folder's rename, but its bytes are
  // let go. The extract writes in a folder of its own under the folder of a call (`folder`
  // itself, or the temporary one it renames to that when whole), so a file's path below that
  // first folder is its path in `folder`. A temporary file (".tovix-") is renamed into place
  // after it is closed, and is left to be read when the run is over. The names sent go in `sent`.
  function handingOver(FS, id, folder, sent, run) {
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = (stream.flags & 3) !== 0;
      const node = stream.node;
      const closed = close.call(this, stream);
      if (!wrote || !node || !FS.isFile(node.mode)) return closed;
      const path = FS.getPath(node);
      const within = path.startsWith(`${work}/`) ? path.slice(work.length + 1).split('/').slice(1) : [];
      if (within.length === 0 || within[within.length - 1].startsWith('.tovix-')) return closed;
      const name = [folder, ...within].join('/');
      const bytes = FS.readFile(path);
      FS.truncate(path, 0);
      sent.add(name);
      self.postMessage({ id, file: { name, bytes } }, [bytes.buffer]);
      return closed;
    };
    try {
      return run();
    } finally {
      FS.close = close;
    }
  }

  self.onmessage = async ({ data }) => {
    const { id, image, args, read, count, put, folder } = data;
    try {
      const tool = await started;
      const { FS } = tool;
      // The version of the image the run works on, put in when the worker holds another.
      if (image && image.pieces) {
        tool.imageFs.place(`${images}/${image.name}`, image.file, image.pieces, image.size);
      }
      clear(FS, work);
      for (const given of put || []) FS.writeFile(`${work}/${given.name}`, given.bytes);
      const running = () => (count ? counting(FS, id, count, () => tool.run(args)) : tool.run(args));
      const sent = new Set();
      const result = read === 'outcome' ? handingOver(FS, id, folder, sent, running) : running();
      const outcome = result.json && result.json.outcome;
      // The files an extract wrote that were not sent as it went go one a message, each let go
      // once sent, so that neither side holds them all twice.
      const files = [];
      if (read === 'outcome') {
        for (const name of (outcome && outcome.files) || []) {
          if (sent.has(name) || !FS.analyzePath(name).exists) continue;
          const bytes = FS.readFile(name);
          FS.unlink(name);
          self.postMessage({ id, file: { name, bytes } }, [bytes.buffer]);
        }
      }
      for (const name of read === 'outcome' ? [] : read || []) {
        if (FS.analyzePath(name).exists) files.push({ name, bytes: FS.readFile(name) });
      }
      clear(FS, work);
      // What a job that changed the image made of it: a new version, which the page keeps.
      let changed = null;
      if (image && image.changes && outcome && outcome.success) changed = tool.imageFs.pieces(`${images}/${image.name}`);
      const moved = [...files.map((f) => f.bytes.buffer), ...(changed ? changed.pieces.map((p) => p.bytes.buffer) : [])];
      self.postMessage({ id, result, files, changed, heap: tool.module.HEAPU8.length }, moved);
    } catch (error) {
      self.postMessage({ id, failed: String(error && error.message ? error.message : error) });
    }
  };
})();
