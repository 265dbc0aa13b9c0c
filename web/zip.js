// A zip file of [{name, bytes}], the files stored as they are (WAVs hardly compress), names in
// UTF-8: what "all as a folder" downloads. The zip is a Blob of parts, the headers small and each
// file's bytes a part of their own, never copied into one buffer; `bytes` is a Uint8Array, or
// what tovixZip.kept made of one: its Blob with its CRC, so that a caller given many files one
// after another holds each in the page only until it is kept.
'use strict';
(function () {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = table[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // The date and time of MS-DOS that every entry carries.
  function dosTime(date) {
    const time = (date.getHours() << 11) | (date.getMinutes() << 5) | (date.getSeconds() >> 1);
    const day = ((date.getFullYear() - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate();
    return { time, day };
  }

  const kept = (bytes) => ({ blob: new Blob([bytes]), crc: crc32(bytes), size: bytes.length });

  function zip(files, date = new Date()) {
    const encoder = new TextEncoder();
    const { time, day } = dosTime(date);
    const locals = [];
    const centrals = [];
    let offset = 0;
    for (const file of files) {
      const name = encoder.encode(file.name);
      const { blob, crc, size } = file.bytes instanceof Uint8Array ? { blob: file.bytes, crc: crc32(file.bytes), size: file.bytes.length } : file.bytes;
      // The fields both headers share, from "version needed" to the name's length.
      const common = (view, at) => {
        view.setUint16(at, 20, true);
        view.setUint16(at + 2, 0x0800, true);  // names in UTF-8
        view.setUint16(at + 4, 0, true);  // stored
        view.setUint16(at + 6, time, true);
        view.setUint16(at + 8, day, true);
        view.setUint32(at + 10, crc, true);
        view.setUint32(at + 14, size, true);
        view.setUint32(at + 18, size, true);
        view.setUint16(at + 22, name.length, true);
      };
      const local = new Uint8Array(30 + name.length);
      const lv = new DataView(local.buffer);
      lv.setUint32(0, 0x04034b50, true);
      common(lv, 4);
      local.set(name, 30);
      const central = new Uint8Array(46 + name.length);
      const cv = new DataView(central.buffer);
      cv.setUint32(0, 0x02014b50, true);
      cv.setUint16(4, 20, true);  // made by: MS-DOS, version 2.0
      common(cv, 6);
      cv.setUint32(42, offset, true);
      central.set(name, 46);
      locals.push(local, blob);
      centrals.push(central);
      offset += local.length + size;
    }
    const centralSize = centrals.reduce((sum, c) => sum + c.length, 0);
    const end = new Uint8Array(22);
    const ev = new DataView(end.buffer);
    ev.setUint32(0, 0x06054b50, true);
    ev.setUint16(8, files.length, true);
    ev.setUint16(10, files.length, true);
    ev.setUint32(12, centralSize, true);
    ev.setUint32(16, offset, true);
    return new Blob([...locals, ...centrals, end], { type: 'application/zip' });
  }

  zip.kept = kept;
  window.tovixZip = zip;
})();
