// The folder of a large image in the module's worker: a file system whose files are a Blob (the
// image's File, read through FileReaderSync as a run reads it) under the pages a run has written,
// held in memory a page at a time. A job writes the image's new version beside it and renames it
// over the old, copying every block it did not write: a copy (a read of one file and the same
// bytes written at the same place of another) is kept as a reference to the Blob, never as bytes,
// so the new version holds only the blocks the job changed. Folders and names are the memory
// file system's own.
'use strict';
// eslint-disable-next-line no-unused-vars
function tovixImageFs(FS) {
  const MEMFS = FS.filesystems.MEMFS;
  const page = 8192;
  // The pages all files may hold: past this a write fails (ENOSPC) and the job with it, before
  // the worker's memory grows too large for the tab.
  const mostPageBytes = 256 * 1024 * 1024;
  const errno = { ENOSPC: 51, ENODEV: 43 };
  const reader = new FileReaderSync();
  // The layers of the files in the folder, whose pages count against the most.
  const live = new Set();
  const heldBytes = () => [...live].reduce((sum, layer) => sum + layer.pages.size * page, 0);
  // The last read: a write of these bytes at the same place of another file is a copy.
  let lastRead = null;

  // Where a file's bytes come from: `pages` (page number to bytes) first, then `ranges` of the
  // Blob `base` (sorted, apart, [start, end) at the same offsets), zeros elsewhere, up to `size`.
  const emptyLayer = () => ({ base: null, ranges: [], pages: new Map(), size: 0 });

  function addRange(layer, start, end) {
    const kept = [];
    for (const [s, e] of layer.ranges) {
      if (e < start || s > end) {
        kept.push([s, e]);
      } else {
        start = Math.min(start, s);
        end = Math.max(end, e);
      }
    }
    kept.push([start, end]);
    kept.sort((a, b) => a[0] - b[0]);
    layer.ranges = kept;
  }

  // The Blob is read a piece of `chunk` bytes at a time, the last few kept: each read of it costs
  // the browser most of a millisecond however few its bytes, and a run reads the blocks of a disk
  // mostly near each other (the headers of samples one after another, a copy in order).
  const chunk = 1024 * 1024;
  const chunksKept = 16;
  const chunks = new Map();  // `number` to its bytes, of the Blob `chunksOf`
  let chunksOf = null;
  function chunkOf(base, number) {
    if (chunksOf !== base) {
      chunks.clear();
      chunksOf = base;
    }
    let bytes = chunks.get(number);
    if (bytes) {
      chunks.delete(number);
    } else {
      bytes = new Uint8Array(reader.readAsArrayBuffer(base.slice(number * chunk, Math.min(base.size, (number + 1) * chunk))));
      if (chunks.size >= chunksKept) chunks.delete(chunks.keys().next().value);
    }
    chunks.set(number, bytes);
    return bytes;
  }

  // Bytes start..end of the Blob where the ranges say so, zeros elsewhere, into `target` at `at`.
  function fillFromBase(layer, target, at, start, end) {
    target.fill(0, at, at + (end - start));
    for (const [s, e] of layer.ranges) {
      const to = Math.min(e, end, layer.base ? layer.base.size : 0);
      for (let from = Math.max(s, start); from < to;) {
        const number = Math.floor(from / chunk);
        const upTo = Math.min(to, (number + 1) * chunk);
        target.set(chunkOf(layer.base, number).subarray(from - number * chunk, upTo - number * chunk), at + (from - start));
        from = upTo;
      }
    }
  }

  // Bytes position..position+length of the file into `target` at `at`: the count read.
  function readLayer(layer, target, at, position, length) {
    const end = Math.min(layer.size, position + length);
    let runStart = -1;  // a run of bytes of no page, read from the Blob in one piece
    const flush = (upTo) => {
      if (runStart >= 0) fillFromBase(layer, target, at + (runStart - position), runStart, upTo);
      runStart = -1;
    };
    for (let from = position; from < end;) {
      const number = Math.floor(from / page);
      const to = Math.min(end, (number + 1) * page);
      const held = layer.pages.get(number);
      if (held) {
        flush(from);
        target.set(held.subarray(from - number * page, to - number * page), at + (from - position));
      } else if (runStart < 0) {
        runStart = from;
      }
      from = to;
    }
    flush(end);
    return Math.max(0, end - position);
  }

  function pageOf(layer, number) {
    let held = layer.pages.get(number);
    if (!held) {
      if (heldBytes() + page > mostPageBytes) throw new FS.ErrnoError(errno.ENOSPC);
      held = new Uint8Array(page);
      const start = number * page;
      const end = Math.min(layer.size, start + page);
      if (end > start) readLayer(layer, held, 0, start, end - start);
      layer.pages.set(number, held);
    }
    return held;
  }

  function writeLayer(layer, source, position) {
    for (let from = position; from < position + source.length;) {
      const number = Math.floor(from / page);
      const to = Math.min(position + source.length, (number + 1) * page);
      pageOf(layer, number).set(source.subarray(from - position, to - position), from - number * page);
      from = to;
    }
    layer.size = Math.max(layer.size, position + source.length);
  }

  const covered = (layer, start, end) => layer.ranges.some(([s, e]) => s <= start && e >= end);

  // `source`, just read at `position` of `from`, written at the same place of `to`: where
  // neither file holds a page and `from` has the Blob's bytes, `to` refers to them.
  function copyLayer(from, to, source, position) {
    to.base = from.base;
    for (let at = position; at < position + source.length;) {
      const number = Math.floor(at / page);
      const end = Math.min(position + source.length, (number + 1) * page);
      if (!from.pages.has(number) && !to.pages.has(number) && covered(from, at, end)) {
        addRange(to, at, end);
      } else {
        writeLayer(to, source.subarray(at - position, end - position), at);
      }
      at = end;
    }
    to.size = Math.max(to.size, position + source.length);
  }

  function sameBytes(a, b) {
    if (a.length !== b.length) return false;
    // Four bytes a step where both lie so.
    const words = a.byteOffset % 4 === 0 && b.byteOffset % 4 === 0 ? a.length >> 2 : 0;
    const x = new Int32Array(a.buffer, a.byteOffset, words);
    const y = new Int32Array(b.buffer, b.byteOffset, words);
    for (let i = 0; i < words; ++i) if (x[i] !== y[i]) return false;
    for (let i = words * 4; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  function resize(layer, size) {
    for (const number of [...layer.pages.keys()]) if (number * page >= size) layer.pages.delete(number);
    const last = layer.pages.get(Math.floor(size / page));
    if (last) last.fill(0, size % page);
    layer.ranges = layer.ranges.map(([s, e]) => [s, Math.min(e, size)]).filter(([s, e]) => s < e);
    layer.size = size;
  }

  // The module's memory as bytes, from `offset` on (the calls pass its signed view).
  const bytesAt = (buffer, offset, length) => new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length);

  const fileStream = {
    llseek: MEMFS.stream_ops.llseek,
    read(stream, buffer, offset, length, position) {
      const target = bytesAt(buffer, offset, length);
      const count = readLayer(stream.node.layer, target, 0, position, length);
      lastRead = { node: stream.node, position, bytes: target.slice(0, count) };
      return count;
    },
    write(stream, buffer, offset, length, position) {
      const read = lastRead;
      lastRead = null;
      const node = stream.node;
      const source = bytesAt(buffer, offset, length);
      if (read && read.node !== node && read.position === position && read.node.layer.base &&
          (!node.layer.base || node.layer.base === read.node.layer.base) && sameBytes(read.bytes, source)) {
        copyLayer(read.node.layer, node.layer, source, position);
      } else {
        writeLayer(node.layer, source, position);
      }
      node.usedBytes = node.layer.size;
      node.timestamp = Date.now();
      return length;
    },
    allocate(stream, offset, length) {
      const layer = stream.node.layer;
      layer.size = Math.max(layer.size, offset + length);
      stream.node.usedBytes = layer.size;
    },
    mmap() {
      throw new FS.ErrnoError(errno.ENODEV);
    },
    msync() {
      return 0;
    },
  };

  const fileNode = {
    getattr: MEMFS.node_ops.getattr,
    setattr(node, attr) {
      const { size, ...rest } = attr;
      MEMFS.node_ops.setattr(node, rest);
      if (size !== undefined) {
        resize(node.layer, size);
        node.usedBytes = size;
      }
    },
  };

  function layered(node, layer) {
    if (node.layer) live.delete(node.layer);
    live.add(layer);
    node.node_ops = fileNode;
    node.stream_ops = fileStream;
    node.layer = layer;
    node.usedBytes = layer.size;
    return node;
  }

  // A folder's operations are the memory file system's, but the files made in it are layered,
  // and the pages of a file unlinked or replaced no longer count (a run that still holds it
  // open reads them until it lets it go).
  let folderNode = null;
  function folder(node) {
    if (!folderNode) {
      const memory = node.node_ops;
      const gone = (parent, name) => {
        const old = parent.contents[name];
        if (old && old.layer) live.delete(old.layer);
      };
      folderNode = {
        ...memory,
        mknod(parent, name, mode, dev) {
          const made = MEMFS.node_ops.mknod(parent, name, mode, dev);
          if (FS.isFile(mode)) layered(made, emptyLayer());
          if (FS.isDir(mode)) folder(made);
          return made;
        },
        rename(old, dir, name) {
          if (dir.contents[name] !== old) gone(dir, name);
          memory.rename(old, dir, name);
        },
        unlink(parent, name) {
          gone(parent, name);
          memory.unlink(parent, name);
        },
      };
    }
    node.node_ops = folderNode;
    return node;
  }

  return {
    type: { mount: (mount) => folder(MEMFS.mount(mount)) },

    // The file `path` made (or made again) as `base` with `pieces` ([{at, bytes}], apart) over
    // it, `size` bytes long.
    place(path, base, pieces, size) {
      if (FS.analyzePath(path).exists) FS.unlink(path);
      FS.close(FS.open(path, 'w'));
      const node = FS.lookupPath(path).node;
      const layer = { base, ranges: [[0, Math.min(size, base.size)]], pages: new Map(), size };
      layered(node, layer);
      for (const piece of pieces) writeLayer(layer, piece.bytes, piece.at);
      node.usedBytes = layer.size;
    },

    // What the file `path` holds beside its Blob: {size, pieces} with each run of pages (and of
    // bytes the Blob does not give) as one piece, in order, or null when it is not a layered
    // file.
    pieces(path) {
      const found = FS.analyzePath(path);
      const layer = found.exists && found.object.layer;
      if (!layer) return null;
      const own = new Set(layer.pages.keys());
      // Pages where the Blob's bytes are not the file's: not covered by a range.
      for (let number = 0; number * page < layer.size; ++number) {
        const start = number * page;
        const end = Math.min(layer.size, start + page);
        if (!own.has(number) && !covered(layer, start, end)) own.add(number);
      }
      const numbers = [...own].sort((a, b) => a - b);
      const pieces = [];
      for (let i = 0; i < numbers.length;) {
        let j = i;
        while (j + 1 < numbers.length && numbers[j + 1] === numbers[j] + 1) ++j;
        const at = numbers[i] * page;
        const end = Math.min(layer.size, (numbers[j] + 1) * page);
        const bytes = new Uint8Array(end - at);
        readLayer(layer, bytes, 0, at, end - at);
        pieces.push({ at, bytes });
        i = j + 1;
      }
      return { size: layer.size, pieces };
    },
  };
}
