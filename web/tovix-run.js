// One run of the tool in a started module, on the page or in its worker: the command line
// passed to tovix_run, and what the run printed read back from the module's memory file system.
'use strict';
// eslint-disable-next-line no-unused-vars
function tovixRunner(module) {
  const outFile = '/run-out.json';
  const errFile = '/run-err.txt';
  const text = (value) => {
    const size = module.lengthBytesUTF8(value) + 1;
    const at = module._malloc(size);
    module.stringToUTF8(value, at, size);
    return at;
  };
  // {status, json, err}: the exit status, the JSON printed (null when none) and standard error.
  return function run(args) {
    const pointers = ['tovix', ...args].map(text);
    const argv = module._malloc(4 * pointers.length);
    pointers.forEach((at, i) => { module.HEAPU32[(argv >> 2) + i] = at; });
    const files = [outFile, errFile].map(text);
    let status;
    try {
      status = module._tovix_run(files[0], files[1], pointers.length, argv);
    } finally {
      [...pointers, argv, ...files].forEach((at) => module._free(at));
    }
    const out = module.FS.readFile(outFile, { encoding: 'utf8' });
    const err = module.FS.readFile(errFile, { encoding: 'utf8' }).trim();
    module.FS.unlink(outFile);
    module.FS.unlink(errFile);
    return { status, json: out.trim() !== '' ? JSON.parse(out) : null, err };
  };
}
