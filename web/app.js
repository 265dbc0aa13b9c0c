// The page: an image chosen, dropped or made new, its listing, its samples heard, taken out,
// renamed and deleted, sound files added, and the image downloaded again. Everything goes
// through window.tovix; nothing the page holds is dropped without the user saying so.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const outcomeBox = $('outcome');
  const outcomeHome = outcomeBox.previousElementSibling;  // where it stands before any action
  const problemsList = $('problems');
  const listing = $('listing');
  const soundInput = $('sound-input');
  const player = $('player');

  let tool = null;  // window.tovix, once the module has started
  let waiting = [];  // image files chosen before it had, opened when it has
  let queue = [];  // images dropped together, after the one opened
  let makeWaits = false;  // "New image" pressed before the tool had started
  // The image the page works on: {name, bytes, volume, changed (since it was opened or made),
  // saved (downloaded since its last change), fresh (made in this page)}.
  let current = null;
  let shown = 0;  // outcomes shown so far, on the status line as data-seq
  const selected = new Set();  // slots of the rows ticked

  function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  const kb = (bytes) => {
    const value = bytes / 1024;
    return `${value < 10 && value !== Math.floor(value) ? value.toFixed(1) : Math.round(value)} KB`;
  };
  const trimmed = (name) => String(name).trimEnd();
  const plural = (n, one, many = `${one}s`) => `${n} ${n === 1 ? one : many}`;
  // The PC file a tool's reason is about: the text before its first ": ".
  const fileOfReason = (reason) => {
    const at = String(reason || '').indexOf(': ');
    return at > 0 ? reason.slice(0, at) : '';
  };

  // What a file's name says it is: a sound file or an instrument, or an image.
  const soundName = /\.(wav|wave|aif|aiff|aifc|flac|sfz|dspreset)$/i;
  const imageName = /\.(img|hfe|hda|iso|bin|gz)$/i;

  // ---- messages ----

  // The count of bytes or entries an outcome of a batch says are missing, the one number of its
  // message; null without one.
  const missing = (outcome) => {
    const number = /\d+/.exec(String(outcome.message || ''));
    return number ? Number(number[0]) : null;
  };

  // What an outcome of the tool means for the person at the page, and what to do about it. The
  // tool's own reason is shown under it as it is; the code stays on the status line.
  const words = {
    not_akai: () => ['This file is not an Akai disk image.',
      'Choose an image of an S900, S1000 or S3000 floppy (.img or .hfe), hard disk (.hda or .img) or CD (.iso, .img or .bin), also gzipped.'],
    disk_unreadable: () => ['The image could not be read: it is damaged or cut short.', 'Try another copy of it.'],
    volume_not_read_whole: () => ['Part of the disk\'s directory could not be read, so nothing is written to it.',
      'Take out what you need; use a new image to add files.'],
    volume_damaged: () => ['The disk\'s directory is damaged, so nothing is written to it.',
      'Take out what you need; use a new image to add files.'],
    file_not_found: () => ['That file is not on the disk.', 'The list shows what the disk holds now.'],
    file_read_failed: () => ['The file could not be read from the disk.', 'The other files are not affected.'],
    file_damaged: () => ['The file is damaged on the disk and could not be read.', 'The other files are not affected.'],
    sound_unreadable: (o) => [`${fileOfReason(o.reason) || 'A file'} could not be read as a sound file.`,
      imageName.test(fileOfReason(o.reason)) ? `${fileOfReason(o.reason)} looks like a disk image: drop it under "Disk image" to open it.`
        : 'The page takes WAV, AIFF and FLAC files.'],
    not_mono: (o) => [`${fileOfReason(o.reason) || 'A file'} has more channels than a sample takes.`,
      'Use a mono file, or a stereo one to make a pair.'],
    rate_too_high: (o) => [`The rate of ${fileOfReason(o.reason) || 'a file'} is higher than the sampler takes.`,
      'Convert it to a lower rate first.'],
    loop_outside: (o) => [`A loop of ${fileOfReason(o.reason) || 'a file'} lies outside its sound.`,
      'Mend the loop points in the file and add it again.'],
    disk_full: () => ['The file does not fit on the disk.', 'Delete files, or use a new image.'],
    batch_no_room: (o) => [missing(o) === null ? 'The files do not fit on the disk.'
      : `The files do not fit on the disk: ${kb(missing(o))} more would be needed.`, 'Delete files, add fewer, or use a new image.'],
    directory_full: () => ['The disk\'s directory has no room for another file.', 'Delete files first.'],
    batch_no_slots: (o) => [missing(o) === null ? 'The disk\'s directory has no room for all of them.'
      : `The disk's directory has no room for all of them: ${plural(missing(o), 'more entry', 'more entries')} would be needed.`,
    'Delete files, or add fewer.'],
    name_twice: () => ['Two of the files would become samples of the same name, so nothing was added.',
      'Rename one of them on your computer and add them again.'],
    name_taken: () => ['Another file on the disk has that name already; nothing was renamed.', 'Choose another name.'],
    format_failed: () => ['The new image could not be made.', 'Check the label: up to 12 letters, digits, blanks and # + - .'],
    write_failed: () => ['The image could not be written.', 'Nothing was changed.'],
    cannot_write: () => ['The file could not be written.', 'Nothing was changed.'],
    cannot_create: () => ['The file could not be made.', 'Nothing was changed.'],
    inconsistent: () => ['The check found problems, listed below the contents.',
      'Take out what you need; a damaged volume is best copied file by file to a new image.'],
    extract_incomplete: () => ['Not every file could be taken out.', ''],
    program_refused: (o) => [`No program can be made here of ${fileOfReason(o.reason) || 'these files'}, so nothing was added.`,
      'A program needs the root note of each sound file: in the file itself, or in its name, as in "piano C3.wav".'],
    cancelled: () => ['Stopped before the end: the image is as it was.', 'Nothing was added or downloaded; start the job again when you like.'],
    usage: (o) => [`The tool did not take that: ${o.message}`, ''],
    disk_read_only: () => ['This volume is only read: nothing was written to it.',
      'A CD is only read.'],
    needs_volume: () => ['Choose a volume of the disk first.', ''],
    volume_name_refused: () => ['That label cannot be the volume\'s name: it is blank, or another volume of the partition has it.',
      'Choose another label.'],
    volume_not_found: () => ['That volume is not on the disk.', 'Choose one of those listed.'],
  };

  // Puts `content` in a row of its own, of class `rowClass`, right below the table's `tableRow`.
  function rowBelow(tableRow, rowClass, content) {
    const row = element('tr', undefined, rowClass);
    const cell = element('td');
    cell.colSpan = tableRow.cells.length;
    cell.append(content);
    row.append(cell);
    tableRow.after(row);
  }

  // Puts the status line right after `near` (a row of the table gets a row of its own below
  // it), so that what an action did is seen where it was done.
  function place(near) {
    const oldRow = outcomeBox.closest('tr.outcome-row');
    let anchor = near || outcomeHome;
    if (anchor.closest && anchor.closest('tr') && !anchor.closest('tr.outcome-row')) {
      rowBelow(anchor.closest('tr'), 'outcome-row', outcomeBox);
    } else {
      if (anchor.closest) anchor = anchor.closest('.row, .drop, form, .player, .space, p') || anchor;
      if (anchor.closest && anchor.closest('dialog')) anchor = outcomeHome;
      anchor.after(outcomeBox);
    }
    if (oldRow && !oldRow.contains(outcomeBox)) oldRow.remove();
  }

  // An outcome of the tool (or of the page: {code, message}) on the status line near `near`:
  // the page's words for it, the tool's reason, and `lines` below.
  function show(outcome, { near, lines = [], text, hint } = {}) {
    const good = outcome.success !== false;
    const said = words[outcome.code] && !good ? words[outcome.code](outcome) : [];
    place(near);
    outcomeBox.replaceChildren();
    outcomeBox.removeAttribute('aria-busy');
    outcomeBox.className = `outcome ${good ? 'good' : 'bad'}`;
    outcomeBox.dataset.code = outcome.code || '';
    outcomeBox.dataset.seq = String(++shown);
    outcomeBox.append(element('p', text || said[0] || outcome.message || (good ? 'Done.' : 'That did not work.'), 'message'));
    if (outcome.reason) outcomeBox.append(element('p', outcome.reason, 'reason'));
    if (lines.length > 0) {
      const list = element('ul');
      for (const line of lines) list.append(element('li', line));
      outcomeBox.append(list);
    }
    if (hint || said[1]) outcomeBox.append(element('p', hint || said[1], 'hint'));
    outcomeBox.scrollIntoView({ block: 'nearest' });
  }

  function showError(error, options = {}) {
    if (tool && error instanceof tool.TovixError) {
      show(error.outcome, options);
    } else {
      show({ success: false, code: 'page', message: `Something went wrong in the page: ${error && error.message ? error.message : error}` },
        options);
    }
  }

  // A job under way: said on the status line (no outcome yet), and a moment for the page to
  // show it before the job holds the page.
  async function working(message, near) {
    place(near);
    outcomeBox.replaceChildren(element('p', message, 'message'));
    outcomeBox.className = 'outcome busy';
    outcomeBox.setAttribute('aria-busy', 'true');
    outcomeBox.scrollIntoView({ block: 'nearest' });
    await new Promise((resolve) => setTimeout(resolve, 20));
  }

  // ---- the question asked in a dialog ----

  // Asks `question` with a button for each of `choices` ([{value, label, danger}]); the first is
  // focused unless one is marked `focus`. Escape answers "cancel". `input` ({label, value,
  // maxLength}) adds a text field, `all` (a text) a box to tick to give the answer for the rest.
  // Resolves {choice, value, all}.
  function ask(question, choices, { detail, input, all } = {}) {
    const dialog = $('ask');
    $('ask-text').textContent = question;
    $('ask-detail').textContent = detail || '';
    $('ask-detail').hidden = !detail;
    const field = $('ask-input');
    $('ask-input-row').hidden = !input;
    if (input) {
      $('ask-input-label').textContent = input.label;
      field.value = input.value || '';
      field.maxLength = input.maxLength || 12;
    }
    $('ask-all-row').hidden = !all;
    $('ask-all').checked = false;
    $('ask-all-label').textContent = all || '';
    const buttons = choices.map((choice) => {
      const button = element('button', choice.label, choice.danger ? 'danger' : undefined);
      button.type = 'button';
      button.dataset.choice = choice.value;
      return button;
    });
    $('ask-choices').replaceChildren(...buttons);
    return new Promise((resolve) => {
      const finish = (choice) => {
        dialog.removeEventListener('cancel', cancel);
        $('ask-form').onsubmit = null;
        dialog.close();
        resolve({ choice, value: field.value, all: $('ask-all').checked });
      };
      const cancel = (event) => {
        event.preventDefault();
        finish('cancel');
      };
      dialog.addEventListener('cancel', cancel);
      buttons.forEach((button) => button.addEventListener('click', () => finish(button.dataset.choice)));
      // Enter in the text field answers with the first choice.
      $('ask-form').onsubmit = (event) => {
        event.preventDefault();
        finish(choices[0].value);
      };
      dialog.showModal();
      if (input) {
        field.focus();
        field.select();
      } else {
        (buttons[choices.findIndex((c) => c.focus)] || buttons[0]).focus();
      }
    });
  }

  // True when the image open may go: unchanged, downloaded since its last change, or the user
  // says so (after downloading it, if that is the answer).
  async function mayLeave(what) {
    if (!current || !current.changed || current.saved) return true;
    const { choice } = await ask(`${current.name} has changes you have not downloaded. ${what}?`, [
      { value: 'keep', label: `Keep working on ${current.name}`, focus: true },
      { value: 'save', label: 'Download it first, then go on' },
      { value: 'drop', label: 'Drop the changes', danger: true },
    ]);
    if (choice === 'save') saveImage(imageKind(), $('save-row'));
    return choice === 'save' || choice === 'drop';
  }

  // ---- downloads ----

  function download(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = element('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  const isHfe = (bytes) => new TextDecoder().decode(bytes.subarray(0, 8)) === 'HXCPICFE';
  const imageKind = () => (current && !current.large && isHfe(current.bytes) ? 'hfe' : 'img');
  const stem = (name) => name.replace(/\.(img|hfe|hda|iso|bin)$/i, '');
  // A name of the disk as a PC file name: its padding off, nothing a folder would take.
  const fileName = (name) => trimmed(name).replace(/[\\/:*?"<>|\x00-\x1f]/g, '_') || 'file';
  const labelFileName = (label, kind) => fileName(trimmed(label).toLowerCase().replace(/ +/g, '-')) .replace(/^file$/, kind);

  // The name the image and what is taken out of it download under: a new one after its label,
  // an opened one after its file, marked (once) when the page changed it.
  function imageBase() {
    if (current.fresh) return labelFileName(current.volume.label, current.volume.kind.toLowerCase());
    const base = stem(current.name);
    return current.changed && !/-changed$/i.test(base) ? `${base}-changed` : base;
  }
  const imageFileName = (kind) => `${imageBase()}.${kind}`;

  function saveImage(kind, near) {
    try {
      // A large image downloads as slices of its file with the pieces changed here between them.
      const bytes = current.large ? current.large.blob() : kind === imageKind() ? current.bytes : tool.convert(current, kind);
      const name = imageFileName(kind);
      download(name, bytes);
      current.saved = true;
      renderSaveState();
      show({ code: 'file_copied' }, { near, text: `${name} downloaded.` });
    } catch (error) {
      showError(error, { near });
    }
  }

  // ---- reading what was chosen ----

  // Images from this size on are not copied into the page: the worker reads them from the file.
  const largeBytes = 64 * 1024 * 1024;
  // A gzip file is not unpacked past this: no disk image is so large.
  const mostUnpacked = 1024 * 1024 * 1024;

  // A gzip file unpacked a piece at a time into a Blob, which the browser keeps apart from the
  // page's own memory: a large image never lies in the page whole. A damaged or cut file
  // rejects, and so does one that unpacks past mostUnpacked (with `tooLarge` set).
  async function gunzip(file) {
    const reader = file.stream().pipeThrough(new DecompressionStream('gzip')).getReader();
    const blobs = [];
    let pieces = [];
    let held = 0;
    let size = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      size += value.length;
      if (size > mostUnpacked) {
        reader.cancel().catch(() => {});
        const problem = new Error(`${file.name} unpacks to more than ${kb(mostUnpacked)}, more than any disk image holds.`);
        problem.tooLarge = true;
        throw problem;
      }
      pieces.push(value);
      held += value.length;
      if (held >= 8 * 1024 * 1024) {
        blobs.push(new Blob(pieces));
        pieces = [];
        held = 0;
      }
    }
    blobs.push(new Blob(pieces));
    return new Blob(blobs);
  }

  // A large image not gzipped, as {name, file, large}; null for any other file.
  async function largeImage(file) {
    if (file.size < largeBytes) return null;
    const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
    if (head[0] === 0x1f && head[1] === 0x8b) return null;
    return { name: file.name, file, large: tool.openLarge(file) };
  }

  // The image of a file, unpacked when gzipped: {name, bytes}, or {name, file, large} when it
  // unpacks to a large one.
  async function bytesOfFile(file) {
    const head = new Uint8Array(await file.slice(0, 2).arrayBuffer());
    if (head[0] !== 0x1f || head[1] !== 0x8b) return { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
    let unpacked;
    try {
      unpacked = await gunzip(file);
    } catch (error) {
      const problem = error.tooLarge ? error : new Error(`${file.name} could not be unpacked: the gzip file is damaged or cut short.`);
      problem.gzip = true;
      throw problem;
    }
    const name = file.name.replace(/\.gz$/i, '');
    if (unpacked.size < largeBytes) return { name, bytes: new Uint8Array(await unpacked.arrayBuffer()) };
    const inPage = new File([unpacked], name);
    return { name, file: inPage, large: tool.openLarge(inPage) };
  }

  // ---- the listing ----

  const pairBase = (name) => trimmed(name).replace(/-[LR]$/, '').trimEnd();
  const duration = (sample) => (sample && sample.rate > 0 ? `${(sample.frames / sample.rate).toFixed(2)} s` : '');

  function loopsText(sample) {
    if (!sample || sample.loops.length === 0) return '';
    return sample.loops.map((loop) => `${loop.start}-${loop.end}`).join(', ');
  }

  const notes = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
  // A MIDI key as the samplers name it: 60 is C3.
  const keyName = (key) => `${notes[key % 12]}${Math.floor(key / 12) - 2}`;

  // A program's keygroups, each with its keys and the samples its zones play at which
  // velocities; null for a file that is no program.
  function programCell(program) {
    if (!program) return null;
    const node = cell(undefined, 'Keygroups');
    if (program.error) {
      node.textContent = `cannot be read: ${program.message}`;
      return node;
    }
    const details = element('details');
    details.append(element('summary', plural(program.keygroups.length, 'keygroup')));
    const list = element('ul', undefined, 'keygroups');
    for (const group of program.keygroups) {
      const zones = group.zones.filter((z) => z.sounds).map((z) =>
        `${trimmed(z.sample)} (velocity ${z.velocity_low}-${z.velocity_high}${z.found ? '' : ', not on this volume'})`);
      // "to" between the keys: a key of octave -1 has a minus of its own (A-1).
      list.append(element('li', `${keyName(group.key_low)} to ${keyName(group.key_high)}: ${zones.join(', ') || 'no sample'}`));
    }
    details.append(list);
    node.append(details);
    return node;
  }

  function rowButton(label, title, action, className) {
    const button = element('button', label, className);
    button.type = 'button';
    button.setAttribute('aria-label', title);
    button.addEventListener('click', (event) => action(event.currentTarget));
    return button;
  }

  function cell(text, label, className) {
    const node = element('td', text, className);
    node.dataset.label = label;
    return node;
  }

  function renderListing() {
    const volume = current.volume;
    const body = listing.tBodies[0];
    if (body.contains(outcomeBox)) outcomeHome.after(outcomeBox);
    placePlayer(null);
    body.replaceChildren();
    for (const file of volume.files) {
      const row = element('tr');
      row.dataset.slot = String(file.slot);
      const sample = file.sample;
      const shownName = trimmed(file.name);
      const tick = element('input');
      tick.type = 'checkbox';
      tick.checked = selected.has(file.slot);
      tick.setAttribute('aria-label', `Select ${shownName}`);
      tick.addEventListener('change', () => {
        if (tick.checked) selected.add(file.slot); else selected.delete(file.slot);
        renderSelection();
      });
      const tickCell = element('td');
      tickCell.append(tick);
      const size = cell(kb(file.length), 'Size', 'number');
      size.title = `${file.length} bytes`;
      row.append(tickCell, cell(shownName, 'Name', 'name'), cell(file.type, 'Type'), size,
                 cell(sample ? `${sample.rate} Hz` : '', 'Rate', 'number'), cell(duration(sample), 'Length', 'number'),
                 programCell(file.program) || cell(loopsText(sample), 'Loops'),
                 cell(sample && sample.partner ? trimmed(sample.partner.name) : '', 'Pair', 'name'));
      const actions = element('td', undefined, 'actions');
      if (file.type === 'S') {
        actions.append(rowButton('Play', `Play ${shownName}`, (button) => play(file, button)));
        actions.append(rowButton('WAV', `WAV of ${shownName}`, (button) => exportFile(file, false, button)));
        if (sample && sample.partner && sample.partner.slot > file.slot) {
          actions.append(rowButton('Stereo WAV', `Stereo WAV of the pair ${shownName} and ${trimmed(sample.partner.name)}`,
            (button) => exportFile(file, true, button)));
        }
      } else {
        actions.append(rowButton('Raw', `Raw file ${shownName}`, (button) => exportFile(file, false, button)));
        if (file.program && !file.program.error) {
          actions.append(rowButton('Instrument', `Instrument of ${shownName}: SFZ and Decent Sampler with its samples`,
            (button) => exportInstrument(file, button)));
        }
      }
      if (!fixed()) {
        actions.append(rowButton('Rename', `Rename ${shownName}`, (button) => renameFile(file, button)));
        actions.append(rowButton('Delete', `Delete ${shownName}`, (button) => deleteFiles([file], button), 'danger'));
      }
      row.append(actions);
      body.append(row);
    }
    listing.hidden = volume.files.length === 0;
    // A sample deleted or renamed away is no longer played.
    if (!player.hidden && !volume.files.some((f) => trimmed(f.name) === player.dataset.sample)) {
      stopPlaying();
      player.hidden = true;
    }
    const density = volume.density === 'hd' ? 'high density' : 'double density';
    $('volume-summary').textContent = onDisk()
      ? `${current.name}: volume ${current.volumeName}, ${volume.kind}, ${plural(volume.files.length, 'file')}.`
      : `${current.name}: ${volume.kind} volume, ${density}, label "${trimmed(volume.label)}", ${plural(volume.files.length, 'file')}.`;
    // The space: what the files take, in whole blocks, beside what is free; of a volume of a
    // disk, its partition's.
    const partition = onDisk() ? current.disk.partitions.find((p) => p.letter === current.volumeName.split('/')[0]) : null;
    const block = 1024;
    const used = partition ? partition.blocks * 8192 - partition.free_bytes
      : volume.files.reduce((sum, f) => sum + Math.ceil(f.length / block) * block, 0);
    const total = partition ? partition.blocks * 8192 : used + volume.free_bytes;
    $('space-bar').max = Math.max(total, 1);
    $('space-bar').value = used;
    $('space-text').textContent = `${partition ? `Partition ${partition.letter}: space` : 'Space'} used: ${kb(used)} of ${kb(total)}, ` +
      `${kb(partition ? partition.free_bytes : volume.free_bytes)} free`;
    $('space').hidden = false;
    $('label-input').value = trimmed(volume.label);
    renderSelection();
  }

  function renderSelection() {
    const slots = new Set(current && current.volume ? current.volume.files.map((f) => f.slot) : []);
    for (const slot of [...selected]) if (!slots.has(slot)) selected.delete(slot);
    $('selection').hidden = selected.size === 0;
    $('selection-delete').hidden = fixed();
    $('selection-text').textContent = `${plural(selected.size, 'file')} selected:`;
    const all = $('select-all');
    all.checked = current !== null && selected.size > 0 && selected.size === slots.size;
    all.indeterminate = selected.size > 0 && selected.size < slots.size;
    for (const row of listing.tBodies[0].rows) {
      if (row.dataset.slot !== undefined) row.classList.toggle('chosen', selected.has(Number(row.dataset.slot)));
    }
  }

  function renderSaveState() {
    let state = 'No image yet.';
    if (current) {
      if (current.fresh) state = `${imageFileName('img')}: new in this page${current.saved ? '' : ', not downloaded yet'}.`;
      else if (!current.changed) state = `${current.name}: as it was opened.`;
      else if (current.saved) state = `${current.name}: changed in this page and downloaded.`;
      else state = `${current.name}: changed in this page, not downloaded yet.`;
    }
    $('save-state').textContent = state;
    $('save-img').disabled = !current;
    $('save-hfe').disabled = !current || onDisk();
  }

  // A call that only reads: on an image the page holds, at once; on a large one, read from its
  // file in the worker, a promise. Either is awaited.
  const reading = (image, method, ...args) => (image.large ? image.large[method](...args) : tool[method](image, ...args));
  // A job that changes the image, either way: {image, outcome} (of a large one, a new version).
  const changing = reading;

  // The options of a call that works in the volume chosen of a hard disk or CD.
  const at = (options = {}) => (current && current.volumeName ? { ...options, volume: current.volumeName } : options);
  const onDisk = () => Boolean(current && current.disk);
  // The kind of the volume chosen of a disk; null on a floppy.
  const diskVolumeKind = () => {
    if (!onDisk() || !current.volumeAt) return null;
    const partition = current.disk.partitions.find((p) => p.letter === current.volumeAt.letter);
    const volume = partition && partition.volumes.find((v) => v.number === current.volumeAt.number);
    return current.disk.kind === 'cd' || !volume ? 'CD3000' : volume.kind;
  };
  // A CD is only read.
  const readOnly = () => diskVolumeKind() === 'CD3000';
  const fixed = readOnly;

  // Makes `image` the page's image: `found` is what examine gives ({volume} or {disk}); of a
  // disk, the volume image.volumeAt names is listed when it is still there.
  async function setImage(image, found) {
    const refocus = focusKeeper();
    if (current && current.large && current.large !== image.large) current.large.close();
    current = { ...image, disk: found.disk || null, volume: found.volume || null, volumeName: null, volumeAt: null };
    // A new image goes by its label, also once the label has changed.
    if (current.fresh && current.volume) current.name = `${imageBase()}.img`;
    // The volume chosen is found again by its partition and its place in the volume table, so
    // that it stays chosen when its name (its label) changes.
    const where = current.disk && image.volumeAt;
    const partition = where && current.disk.partitions.find((p) => p.letter === where.letter);
    const chosen = partition && partition.volumes.find((v) => v.number === where.number);
    if (chosen) {
      current.volumeAt = where;
      current.volumeName = `${where.letter}/${chosen.name}`;
    }
    if (current.volumeName) {
      try {
        current.volume = await reading(current, 'list', at());
      } catch (error) {
        current.volumeName = null;
        current.volumeAt = null;
      }
    }
    problemsList.hidden = true;
    renderDisk();
    if (current.volume) {
      renderListing();
    } else {
      emptyListing();
      $('volume-summary').textContent = `${current.name}: ${current.disk.kind === 'cd' ? 'a CD' : 'a hard disk'} of ` +
        `${plural(current.disk.partitions.length, 'partition')}. Choose a volume to see its files.`;
    }
    $('volume-actions').hidden = false;
    $('zip-button').hidden = $('check-button').hidden = !current.volume;
    $('label-form').hidden = !current.volume || fixed();
    soundInput.disabled = !current.volume || readOnly();
    renderSaveState();
    refocus();
  }

  // The rows of the files in the table, in their order.
  const fileRows = () => [...listing.tBodies[0].rows].filter((row) => row.dataset.slot !== undefined);

  // The focus of the keyboard, kept across a listing or a tree made anew: the control that had it
  // is found again as the button of the same volume, or as the button of the same action (its
  // label's first word) in the row of the same file, else in the row that took its place; with
  // neither, the contents. A control still in the page keeps the focus it has.
  function focusKeeper() {
    const active = document.activeElement;
    if (!active || active === document.body || !listing.closest('main').contains(active)) return () => {};
    const row = active.closest('tr[data-slot]');
    const slot = row ? row.dataset.slot : null;
    const index = row ? fileRows().indexOf(row) : -1;
    const volume = active.dataset.volume;
    const action = (active.getAttribute('aria-label') || '').split(' ')[0];
    const sameAction = (tableRow) => tableRow && [...tableRow.querySelectorAll('button, input')]
      .find((e) => (e.getAttribute('aria-label') || '').split(' ')[0] === action);
    return () => {
      if (document.contains(active) && !active.closest('[hidden]')) return;
      let again = null;
      if (volume) {
        again = [...$('disk-tree').querySelectorAll('button')].find((b) => b.dataset.volume === volume) || null;
      } else if (row) {
        const rows = fileRows();
        again = sameAction(rows.find((r) => r.dataset.slot === slot)) ||
          (rows.length > 0 && index >= 0 ? sameAction(rows[Math.min(index, rows.length - 1)]) : null);
      }
      (again || $('contents')).focus();
    };
  }

  // The tree of a disk's partitions and their volumes, each volume a button that chooses it.
  function renderDisk() {
    $('disk').hidden = !onDisk();
    const tree = $('disk-tree');
    tree.replaceChildren();
    if (!onDisk()) return;
    for (const partition of current.disk.partitions) {
      const item = element('li', `Partition ${partition.letter}: ${kb(partition.blocks * 8192)}, ${kb(partition.free_bytes)} free`);
      const volumes = element('ul');
      for (const volume of partition.volumes) {
        const name = `${partition.letter}/${volume.name}`;
        const entry = element('li');
        const choose = element('button', volume.name);
        choose.type = 'button';
        choose.dataset.volume = name;
        choose.setAttribute('aria-pressed', String(current.volumeName === name));
        choose.setAttribute('aria-label', `Volume ${name}`);
        choose.disabled = !volume.readable;
        choose.addEventListener('click', () => chooseVolume({ letter: partition.letter, number: volume.number }, name, choose));
        entry.append(choose, ` ${volume.kind}, ${volume.readable ? plural(volume.files.length, 'file') : 'cannot be read'}`);
        volumes.append(entry);
      }
      item.append(volumes);
      tree.append(item);
    }
  }

  async function chooseVolume(where, name, near) {
    await working(`Reading volume ${name}…`, near);
    try {
      await reading(current, 'list', { volume: name });
    } catch (error) {
      showError(error, { near });
      return;
    }
    stopPlaying();
    $('player').hidden = true;
    selected.clear();
    await setImage({ ...current, volumeAt: where }, { disk: current.disk });
    show({ code: 'done' }, { near: $('disk'), text: `Volume ${name}: ${plural(current.volume.files.length, 'file')}.` });
  }

  // The image as a job of the page left it: looked at again and marked changed. Of a large
  // image, `bytes` is its new version, which its worker keeps.
  async function changed(bytes, { renamedVolume = false } = {}) {
    const image = { name: current.name, bytes, fresh: current.fresh, changed: true, saved: false, volumeAt: current.volumeAt };
    if (!current.large) {
      await setImage(image, tool.examine(image));
      return;
    }
    current.large.keep(bytes);
    Object.assign(image, { bytes: undefined, file: current.file, large: current.large });
    await setImage(image, renamedVolume || !current.disk ? await reading(image, 'examine') : await volumeChanged(image));
  }

  // A large disk after a job in the volume chosen that kept its name: the listing of the disk as
  // it was, with that volume's files and its partition's free space read again. The job wrote
  // nothing of the other volumes, and a listing of the whole disk reads every sample's header.
  async function volumeChanged(image) {
    const volume = await reading(image, 'list', at());
    const where = current.volumeAt;
    const partitions = current.disk.partitions.map((p) => (p.letter !== where.letter ? p : {
      ...p,
      free_bytes: volume.free_bytes,
      volumes: p.volumes.map((v) => (v.number !== where.number ? v : { ...v, files: volume.files })),
    }));
    return { disk: { ...current.disk, partitions } };
  }

  function emptyListing() {
    if (listing.contains(outcomeBox)) outcomeHome.after(outcomeBox);
    placePlayer(null);
    listing.hidden = true;
    listing.tBodies[0].replaceChildren();
    $('space').hidden = true;
    $('selection').hidden = true;
  }

  function closeImage() {
    if (current && current.large) current.large.close();
    current = null;
    stopPlaying();
    $('player').hidden = true;
    selected.clear();
    emptyListing();
    problemsList.hidden = true;
    $('disk').hidden = true;
    $('volume-actions').hidden = true;
    $('label-form').hidden = true;
    soundInput.disabled = true;
    $('volume-summary').textContent = 'No image open.';
    renderSaveState();
  }

  // ---- opening ----

  function renderQueue() {
    $('next-image').hidden = queue.length === 0;
    $('next-image-text').textContent = queue.length === 0 ? ''
      : `${plural(queue.length, 'more image')} dropped: ${queue.map((f) => f.name).join(', ')}.`;
  }

  // Opens the first of `files`; the others wait for "Open the next image".
  async function openFiles(files, near) {
    const list = [...files];
    if (list.length === 0) return;
    if (!tool) {
      waiting = list;
      await working(`${list.map((f) => f.name).join(', ')}: opens as soon as the tool has loaded.`, near);
      return;
    }
    queue = list.slice(1);
    await openImage(list[0], near);
    renderQueue();
  }

  // A failed open leaves the image that was open as it was.
  async function openImage(file, near) {
    const keeps = current ? `${current.name} stays open.` : '';
    let image;
    let found;
    try {
      image = await largeImage(file) || await bytesOfFile(file);
      if (image.large) await working(`Reading ${image.name}…`, near);
      found = await reading(image, 'examine');
    } catch (error) {
      if (image && image.large) image.large.close();
      if (error && error.gzip) {
        const what = error.tooLarge ? 'Unpack it on your computer first, then open the image itself.'
          : 'Try another copy of the file, or unpack it on your computer first.';
        show({ success: false, code: error.tooLarge ? 'gzip_too_large' : 'gzip_damaged' }, { near, text: error.message,
          hint: `${what} ${keeps}`.trim() });
      } else {
        const sound = soundName.test(file.name) ? `${file.name} looks like a sound file: drop it under "Add sound files" to add it to an image.` : '';
        const said = sound || (words[error.code] ? words[error.code](error.outcome)[1] : '');
        showError(error, { near, hint: keeps || sound ? `${said} ${keeps}`.trim() : undefined });
      }
      return false;
    }
    if (!(await mayLeave(`Open ${image.name} in its place`))) {
      if (image.large) image.large.close();
      show({ code: 'kept' }, { near, text: `${current.name} stays open; ${image.name} was not opened.` });
      return false;
    }
    stopPlaying();
    $('player').hidden = true;
    selected.clear();
    await setImage({ ...image, changed: false, saved: true, fresh: false }, found);
    const more = queue.length > 0 ? `${plural(queue.length, 'more image')} wait: "Open the next image" opens ${queue[0].name}.` : undefined;
    const choose = found.disk ? ' Choose one of its volumes.' : '';
    const large = image.large ? ` It is read from your file as the jobs need it (${kb(image.file.size)}); what you change here downloads with the rest of it.` : '';
    show({ code: 'done' }, { near, text: `${image.name} opened.${choose}${large}`, hint: more });
    return true;
  }

  async function makeImage(near) {
    const kind = $('new-kind').value;
    const label = $('new-label').value;
    let bytes;
    try {
      bytes = tool.format(kind, $('new-density').value, label);
    } catch (error) {
      showError(error, { near });
      return;
    }
    if (!(await mayLeave(`Make a new ${kind.toUpperCase()} image in its place`))) {
      show({ code: 'kept' }, { near, text: `${current.name} stays open; no new image was made.` });
      return;
    }
    const name = `${labelFileName(label, kind)}.img`;
    // A blank image loses nothing when it goes: it counts as saved until something changes it.
    const image = { name, bytes, changed: true, saved: true, fresh: true };
    stopPlaying();
    $('player').hidden = true;
    selected.clear();
    await setImage(image, { volume: tool.list(image) });
    show({ code: 'formatted' }, { near, text: `${name}: a new, empty ${kind.toUpperCase()} image.` });
  }

  // ---- taking out ----

  async function exportBytes(file, stereo) {
    const base = stereo ? pairBase(file.name) : file.name;
    const bytes = file.type === 'S' ? await reading(current, 'exportWav', file.name, at({ stereo }))
                                    : await reading(current, 'exportRaw', file.name, at({ type: file.type }));
    return { name: `${fileName(base)}${file.type === 'S' ? '.wav' : `.${file.type}`}`, bytes };
  }

  async function exportFile(file, stereo, near) {
    try {
      const { name, bytes } = await exportBytes(file, stereo);
      download(name, bytes);
      show({ code: 'file_copied' }, { near, text: `${name} downloaded.` });
    } catch (error) {
      showError(error, { near });
    }
  }

  // A job in a worker under way: the files it has written (or read) so far, and a button that
  // stops it by `cancel`, which ends the worker; the image the page holds stays as it was.
  function progressOf(total, cancel, done = 'written') {
    const bar = element('progress');
    bar.max = Math.max(total, 1);
    bar.value = 0;
    bar.setAttribute('aria-label', `Files ${done}`);
    const count = element('p', '', 'count');
    const stop = element('button', 'Cancel');
    stop.type = 'button';
    stop.id = 'cancel-button';
    stop.addEventListener('click', cancel);
    outcomeBox.append(bar, count, stop);
    return (written) => {
      bar.value = Math.min(written, bar.max);
      count.textContent = `${plural(written, 'file')} ${done} so far.`;
    };
  }

  // Every file as --extract writes it; those that cannot be read are named once, and the rest
  // still download.
  async function extractAll(near) {
    await working('Taking every file out…', near);
    const options = at({ partial: true });
    const large = current.large;
    if (large) {
      options.onProgress = progressOf(current.volume.files.length + 1, () => large.cancel());
      options.keep = tovixZip.kept;
    }
    const image = current;
    try {
      const { files, failures } = await reading(current, 'extract', options);
      if (current !== image) return;
      const folder = current.volumeName ? `${imageBase()}-${fileName(current.volumeName.replace('/', '-'))}` : imageBase();
      const name = `${folder}.zip`;
      download(name, tovixZip(files.map((f) => ({ name: `${folder}/${f.name}`, bytes: f.bytes }))));
      const written = files.filter((f) => f.name !== 'volume.txt').length;
      if (failures.length === 0) {
        show({ code: 'files_extracted' }, { near, text: `${name} downloaded: ${plural(written, 'file')} and the listing.` });
      } else {
        const lines = failures.map((f) => `${f.file}: ${words[f.code] ? words[f.code](f)[0] : f.message}`);
        show({ code: 'extract_incomplete', success: false }, { near, lines,
          text: `${name} downloaded with ${plural(written, 'file')}; ${plural(failures.length, 'file')} could not be read and ${failures.length === 1 ? 'is' : 'are'} left out:` });
      }
    } catch (error) {
      if (current === image) showError(error, { near });
    }
  }

  // A program as the extract writes it, as an SFZ file and a Decent Sampler preset with the
  // WAVs they name, in one zip. Programs of one MIDI number go out together, as in the extract.
  async function exportInstrument(file, near) {
    const name = trimmed(file.name);
    await working(`Writing the instrument of ${name}…`, near);
    try {
      const { files } = await reading(current, 'extract', at({ partial: true }));
      const text = (f) => new TextDecoder().decode(f.bytes);
      const sfz = files.find((f) => f.name === `${fileName(name)}.sfz`) ||
        files.find((f) => f.name.endsWith('.sfz') && text(f).split(/\r?\n/).includes(`group_label=${name}`));
      if (!sfz) {
        show({ success: false, code: 'page' }, { near, text: `${name} gives no instrument: none of its zones sounds.` });
        return;
      }
      const base = sfz.name.replace(/\.sfz$/, '');
      const wanted = new Set([sfz.name, `${base}.dspreset`]);
      for (const line of text(sfz).split(/\r?\n/)) if (line.startsWith('sample=')) wanted.add(line.slice(7));
      const entries = files.filter((f) => wanted.has(f.name));
      const zipName = `${base}.zip`;
      download(zipName, tovixZip(entries));
      show({ code: 'files_extracted' }, { near, text: `${zipName} downloaded: ${base}.sfz, ${base}.dspreset and ${plural(entries.length - 2, 'sample')}.` });
    } catch (error) {
      showError(error, { near });
    }
  }

  function selectedFiles() {
    return current.volume.files.filter((f) => selected.has(f.slot));
  }

  // The rows ticked, in one zip: a pair with both halves ticked as one stereo WAV.
  async function zipSelected(near) {
    const files = selectedFiles();
    await working(`Taking ${plural(files.length, 'file')} out…`, near);
    const slots = new Set(files.map((f) => f.slot));
    const entries = [];
    const failed = [];
    for (const file of files) {
      const partner = file.sample && file.sample.partner;
      const pair = partner && slots.has(partner.slot);
      if (pair && partner.slot < file.slot) continue;
      try {
        entries.push(await exportBytes(file, Boolean(pair)));
      } catch (error) {
        failed.push(`${trimmed(file.name)}: ${error.code && words[error.code] ? words[error.code](error.outcome)[0] : error.message}`);
      }
    }
    const name = `${imageBase()}-selected.zip`;
    if (entries.length > 0) download(name, tovixZip(entries));
    show({ code: failed.length ? 'extract_incomplete' : 'files_extracted', success: failed.length === 0 }, { near, lines: failed,
      text: entries.length > 0 ? `${name} downloaded: ${plural(entries.length, 'file')}.` : 'Nothing could be taken out.' });
  }

  // ---- changing the image ----

  async function deleteFiles(files, near) {
    const names = files.map((f) => trimmed(f.name));
    const what = files.length === 1 ? names[0] : plural(files.length, 'file');
    const { choice } = await ask(`Delete ${what} from the image?`, [
      { value: 'keep', label: files.length === 1 ? 'Keep it' : 'Keep them', focus: true },
      { value: 'delete', label: `Delete ${what}`, danger: true },
    ], { detail: 'The file you opened on your computer stays as it is until you download the image over it.' });
    if (choice !== 'delete') {
      show({ code: 'kept' }, { near, text: `Nothing deleted.` });
      return;
    }
    // A file deleted from its row is told of at the row that takes its place.
    const index = fileRows().findIndex((row) => Number(row.dataset.slot) === files[0].slot);
    try {
      const { image } = await changing(current, 'remove', names, at());
      for (const file of files) selected.delete(file.slot);
      await changed(image);
      const rows = fileRows();
      const there = files.length === 1 && index >= 0 && rows.length > 0 ? rows[Math.min(index, rows.length - 1)].querySelector('.name') : null;
      show({ code: 'files_deleted' }, { near: there || (files.length > 1 ? near : $('contents-title')), text: `${names.join(', ')} deleted.`,
        hint: 'Download the image to keep the change.' });
    } catch (error) {
      showError(error, { near });
    }
  }

  // A half of a pair is renamed with its other half: the pair's base name changes.
  async function renameFile(file, near) {
    const pair = file.sample && file.sample.partner;
    const old = pair ? pairBase(file.name) : trimmed(file.name);
    const longest = (current.volume.kind === 'S900' ? 10 : 12) - (pair ? 2 : 0);
    const what = pair ? `the pair ${trimmed(file.name)} and ${trimmed(pair.name)}` : old;
    const { choice, value } = await ask(`Rename ${what}`, [
      { value: 'rename', label: 'Rename' },
      { value: 'cancel', label: 'Cancel' },
    ], { input: { label: pair ? 'New name of the pair' : 'New name', value: old, maxLength: longest },
      detail: `Up to ${longest} characters: letters, digits, blanks and # + - .` });
    const wanted = value.trim();
    if (choice !== 'rename' || wanted === '' || wanted === old) {
      show({ code: 'kept' }, { near, text: `${what}: not renamed.` });
      return;
    }
    try {
      const { image, outcome } = await changing(current, 'rename', old, wanted, at({ stereo: Boolean(pair) }));
      await changed(image);
      const slot = listing.querySelector(`tr[data-slot="${file.slot}"] .name`);
      show({ code: 'file_renamed' }, { near: slot || near, text: `${what} renamed: ${outcome.files.map(trimmed).join(', ')}.`,
        hint: 'Download the image to keep the change.' });
    } catch (error) {
      showError(error, { near });
    }
  }

  async function relabel(near) {
    const label = $('label-input').value;
    try {
      const { image } = await changing(current, 'relabel', label, at());
      await changed(image, { renamedVolume: true });
      show({ code: 'label_changed' }, { near, text: `The label is now "${trimmed(current.volume.label)}".`,
        hint: 'Download the image to keep the change.' });
    } catch (error) {
      showError(error, { near });
    }
  }

  // ---- adding ----

  const perFile = new Set(['sound_unreadable', 'not_mono', 'rate_too_high', 'loop_outside']);
  const instrument = /\.(sfz|dspreset)$/i;

  // The names on the volume that each file of an add gave, in the order of `written`: a stereo
  // file gives its two halves.
  function namesByFile(files, written) {
    const result = [];
    let at = 0;
    for (const file of files) {
      const first = trimmed(written[at] || '');
      const second = trimmed(written[at + 1] || '');
      const pair = /-L$/.test(first) && second === first.replace(/-L$/, '-R');
      result.push({ file, names: pair ? [first, second] : [first], pair });
      at += pair ? 2 : 1;
    }
    return result;
  }

  // A name not yet used for a file that `keep both` keeps: the name with " 2", " 3" ... cut to
  // fit (a pair's base name, padded as the halves are).
  function freeName(entry, used) {
    const longest = current.volume.kind === 'S900' ? 10 : 12;
    const room = entry.pair ? longest - 2 : longest;
    const base = entry.pair ? entry.names[0].slice(0, -2).trimEnd() : entry.names[0];
    for (let n = 2; ; ++n) {
      const tail = ` ${n}`;
      const name = `${base.slice(0, room - tail.length).trimEnd()}${tail}`;
      const names = entry.pair ? [`${name.padEnd(room)}-L`, `${name.padEnd(room)}-R`] : [name];
      if (names.every((x) => !used.has(x))) {
        names.forEach((x) => used.add(x));
        return name;
      }
    }
  }

  // An add of many files, or of large ones, runs in a worker, with its progress and a Cancel;
  // another at once; an add to a large image in the image's worker, with its progress.
  const manyFiles = 4;
  const manyBytes = 8 * 1024 * 1024;
  async function addOf(files, options) {
    const bytes = [...files, ...(options.beside || [])].reduce((sum, f) => sum + f.bytes.length, 0);
    const large = current.large;
    if (large) return large.add(files, { ...options, onProgress: progressOf(files.length, () => large.cancel(), 'read') });
    if (files.length < manyFiles && bytes < manyBytes) return tool.add(current, files, options);
    return tool.addInWorker(current, files, { ...options, onProgress: progressOf(files.length, () => tool.cancelAdd(), 'read') });
  }

  async function addSounds(fileList, near) {
    if (!current) {
      show({ success: false, code: 'page' }, { near, text: 'Open or make an image first, then add sound files to it.' });
      return;
    }
    let files = await Promise.all([...fileList].map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
    if (files.length === 0) return;
    // An instrument (SFZ, Decent Sampler) brings the samples it names from the files dropped
    // with it; those go in beside it, not as samples of their own.
    const instruments = files.filter((f) => instrument.test(f.name));
    const beside = instruments.length > 0 ? files.filter((f) => !instrument.test(f.name)) : [];
    if (instruments.length > 0) files = instruments;
    // A program of the sound files, when asked for: an instrument brings its own.
    const program = instruments.length === 0 && $('make-program').checked ? $('program-name').value.trim() : '';
    // The program's name is the user's own: one of that name on the disk goes only if they say so.
    const madeName = trimmed(program.toUpperCase());
    if (program && current.volume.files.some((f) => f.type === 'P' && trimmed(f.name) === madeName)) {
      const { choice } = await ask(`A program ${madeName} is on the disk already. Replace it with the program of these files?`, [
        { value: 'cancel', label: 'Add nothing', focus: true },
        { value: 'replace', label: 'Replace', danger: true },
      ], { detail: 'Or choose another program name and drop the files again.' });
      if (choice !== 'replace') {
        show({ code: 'kept' }, { near, text: 'Nothing was added.' });
        return;
      }
    }
    const total = files.reduce((sum, f) => sum + f.bytes.length, 0);
    await working(`Adding ${plural(files.length, 'file')} (${kb(total)})…`, near);
    const left = [];
    let skipAll = false;
    let result;
    for (;;) {
      try {
        result = await addOf(files, at({ beside, program }));
      } catch (error) {
        showError(error, { near });
        return;
      }
      const { outcome } = result;
      if (outcome.success) break;
      const bad = fileOfReason(outcome.reason);
      const index = files.findIndex((f) => f.name === bad);
      if (!perFile.has(outcome.code) || index < 0 || files.length < 2) {
        show(outcome, { near, lines: left, hint: `Nothing was added. ${words[outcome.code] ? words[outcome.code](outcome)[1] : ''}`.trim() });
        return;
      }
      if (!skipAll) {
        const said = words[outcome.code](outcome)[0];
        const { choice } = await ask(`${said} Add the other ${plural(files.length - 1, 'file')}?`, [
          { value: 'others', label: `Add the other ${plural(files.length - 1, 'file')}` },
          { value: 'none', label: 'Add nothing' },
        ], { detail: outcome.reason });
        if (choice !== 'others') {
          show(outcome, { near, text: `${said} Nothing was added.` });
          return;
        }
        skipAll = true;
      }
      left.push(`${bad} left out: ${outcome.reason.slice(bad.length + 2)}`);
      files = files.filter((_, i) => i !== index);
      await working(`Adding ${plural(files.length, 'file')}…`, near);
    }

    // Names the disk held before: the add replaced those files. Each is replaced or kept beside
    // the new one under a name of its own, as the user says.
    const before = new Set(current.volume.files.map((f) => trimmed(f.name)));
    if (instruments.length > 0) {
      // The names an instrument gives its samples are its own: replace them, or add nothing.
      const replaced = result.outcome.files.map(trimmed).filter((n) => before.has(n));
      if (replaced.length > 0) {
        const { choice } = await ask(`${replaced.join(', ')} ${replaced.length > 1 ? 'are' : 'is'} on the disk already. Replace ${replaced.length > 1 ? 'them' : 'it'}?`, [
          { value: 'cancel', label: 'Add nothing', focus: true },
          { value: 'replace', label: 'Replace', danger: true },
        ], { detail: 'The instrument names its samples itself, so they cannot be kept under other names.' });
        if (choice !== 'replace') {
          show({ code: 'kept' }, { near, text: 'Nothing was added.' });
          return;
        }
      }
      await changed(result.image);
      show(result.outcome, { near, lines: result.outcome.files.map((name) => `${trimmed(name)} written`),
        text: `${plural(files.length, 'instrument')} added with ${plural(beside.length, 'sound file')} beside.`,
        hint: 'Download the image to keep the change.' });
      return;
    }
    const entries = namesByFile(files, result.outcome.files);
    const taken = entries.filter((e) => e.names.some((n) => before.has(n)));
    if (taken.length > 0) {
      const used = new Set([...before, ...entries.flatMap((e) => e.names)]);
      let answer = null;
      const renamed = new Map();
      for (const [i, entry] of taken.entries()) {
        if (!answer || !answer.all) {
          answer = await ask(`${entry.names.join(' and ')} ${entry.names.length > 1 ? 'are' : 'is'} on the disk already. Replace ${entry.names.length > 1 ? 'them' : 'it'} with ${entry.file.name}, or keep both?`, [
            { value: 'keep', label: 'Keep both' },
            { value: 'replace', label: 'Replace', danger: true },
            { value: 'cancel', label: 'Add nothing' },
          ], { all: taken.length - i > 1 ? `The same for the other ${plural(taken.length - i - 1, 'taken name')}` : undefined,
            detail: 'Keep both gives the new file a name of its own.' });
        }
        if (answer.choice === 'cancel') {
          show({ code: 'kept' }, { near, text: 'Nothing was added.' });
          return;
        }
        if (answer.choice === 'keep') {
          const extension = /\.[^.]*$/.exec(entry.file.name);
          renamed.set(entry.file, `${freeName(entry, used)}${extension ? extension[0] : ''}`);
        }
      }
      if (renamed.size > 0) {
        files = files.map((f) => (renamed.has(f) ? { name: renamed.get(f), bytes: f.bytes } : f));
        try {
          result = await addOf(files, at({ beside, program }));
        } catch (error) {
          showError(error, { near });
          return;
        }
        if (!result.outcome.success) {
          show(result.outcome, { near, hint: 'Nothing was added.' });
          return;
        }
      }
    }
    await changed(result.image);
    const lines = [...result.outcome.files.map((name) => `${trimmed(name)} written`), ...left];
    const made = program ? `, and the program ${trimmed(result.outcome.files[result.outcome.files.length - 1])} of them` : '';
    show(result.outcome, { near, lines, text: `${plural(files.length, 'file')} added${made}.`, hint: 'Download the image to keep the change.' });
  }

  // ---- listening ----

  let audio = null;  // the AudioContext, made at the first play
  let playing = null;  // the source that sounds

  // The frames of a 16-bit PCM WAV as the export writes it, as floats, the first channel.
  function wavFrames(bytes) {
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let channels = 1;
    for (let at = 12; at + 8 <= bytes.length;) {
      const id = String.fromCharCode(...bytes.subarray(at, at + 4));
      const size = view.getUint32(at + 4, true);
      if (id === 'fmt ' && size >= 16) channels = Math.max(1, view.getUint16(at + 10, true));
      if (id === 'data') {
        const end = Math.min(bytes.length, at + 8 + size);
        const count = Math.floor((end - at - 8) / (2 * channels));
        const frames = new Float32Array(count);
        for (let i = 0; i < count; ++i) frames[i] = view.getInt16(at + 8 + i * 2 * channels, true) / 32768;
        return frames;
      }
      at += 8 + size + (size & 1);
    }
    return new Float32Array(0);
  }

  function drawWave(frames, sample) {
    const canvas = $('waveform');
    const context = canvas.getContext('2d');
    const { width, height } = canvas;
    context.fillStyle = '#fff';
    context.fillRect(0, 0, width, height);
    context.strokeStyle = '#0b5cad';
    context.beginPath();
    const per = Math.max(1, frames.length / width);
    for (let x = 0; x < width && frames.length > 0; ++x) {
      let low = 1;
      let high = -1;
      const from = Math.floor(x * per);
      const to = Math.min(frames.length, Math.max(from + 1, Math.floor((x + 1) * per)));
      for (let i = from; i < to; ++i) {
        low = Math.min(low, frames[i]);
        high = Math.max(high, frames[i]);
      }
      context.moveTo(x + 0.5, (1 - high) * height / 2);
      context.lineTo(x + 0.5, (1 - low) * height / 2 + 1);
    }
    context.stroke();
    const at = (frame) => (frames.length > 0 ? (frame / frames.length) * width : 0);
    context.fillStyle = '#a11d1d';
    for (const loop of sample.loops) {
      context.fillRect(at(loop.start), 0, 2, height);
      context.fillRect(at(loop.end), 0, 2, height);
      context.fillStyle = 'rgba(161, 29, 29, 0.12)';
      context.fillRect(at(loop.start), 0, at(loop.end) - at(loop.start), height);
      context.fillStyle = '#a11d1d';
    }
  }

  // The player stands in a row of its own right below the row of the sample it plays, where
  // Play was pressed; with no row (a listing made again), below the table.
  function placePlayer(tableRow) {
    const oldRow = player.closest('tr.player-row');
    if (tableRow) {
      rowBelow(tableRow, 'player-row', player);
    } else {
      listing.after(player);
    }
    if (oldRow && !oldRow.contains(player)) oldRow.remove();
  }

  function stopPlaying() {
    if (playing) {
      playing.onended = null;
      try { playing.stop(); } catch (error) { void error; }
      playing = null;
    }
    player.dataset.state = 'stopped';
    $('stop-button').disabled = true;
  }

  // The sample at its own rate from its play start; with a loop in use, the loop repeats until
  // Stop.
  async function play(file, near) {
    const sample = file.sample;
    if (!sample) {
      show({ success: false, code: 'page' }, { near, text: `${trimmed(file.name)} has no sample header to play it by.` });
      return;
    }
    let frames;
    try {
      frames = wavFrames(await reading(current, 'exportWav', file.name, at()));
    } catch (error) {
      showError(error, { near });
      return;
    }
    stopPlaying();
    const name = trimmed(file.name);
    const loops = sample.playback === 'no_looping' || sample.playback === 'play_to_end' ? [] : sample.loops;
    const loop = loops.find((l) => l.end > l.start && l.end < frames.length);
    const row = near && near.closest ? near.closest('tr') : null;
    placePlayer(row && listing.contains(row) ? row : null);
    player.hidden = false;
    player.dataset.sample = name;
    player.dataset.loop = loop ? `${loop.start}-${loop.end}` : '';
    $('player-title').textContent = name;
    drawWave(frames, { loops: loop ? [loop] : [] });
    const seconds = sample.rate > 0 ? frames.length / sample.rate : 0;
    $('waveform').setAttribute('aria-label', `Waveform of ${name}${loop ? `, looping from frame ${loop.start} to ${loop.end}` : ''}`);
    $('player-info').textContent = `${seconds.toFixed(3)} s, ${frames.length} frames at ${sample.rate} Hz` +
      (loop ? `; loop from frame ${loop.start} to ${loop.end}, repeated until Stop.` : '; no loop.');
    try {
      audio = audio || new AudioContext();
      // The buffer at the context's own rate, played faster or slower: any sample rate plays.
      const buffer = audio.createBuffer(1, Math.max(1, frames.length), audio.sampleRate);
      buffer.copyToChannel(frames, 0);
      const source = audio.createBufferSource();
      source.buffer = buffer;
      source.playbackRate.value = sample.rate / audio.sampleRate;
      if (loop) {
        source.loop = true;
        source.loopStart = loop.start / audio.sampleRate;
        source.loopEnd = (loop.end + 1) / audio.sampleRate;
      }
      source.connect(audio.destination);
      source.onended = () => {
        if (playing === source) stopPlaying();
      };
      if (audio.state === 'suspended') audio.resume();
      source.start(0, Math.min(sample.play_start, frames.length) / audio.sampleRate);
      playing = source;
      player.dataset.state = 'playing';
      player.dataset.rate = String(Math.round(source.playbackRate.value * audio.sampleRate));
      $('stop-button').disabled = false;
      show({ code: 'playing' }, { near, text: `Playing ${name}${loop ? ', looping' : ''}.` });
    } catch (error) {
      show({ success: false, code: 'page' }, { near, text: `This browser could not play ${name}: ${error.message}` });
    }
  }

  // ---- wiring ----

  function dropZone(zone, onFiles) {
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      if (event.dataTransfer && event.dataTransfer.files.length > 0) onFiles(event.dataTransfer.files, zone);
    });
  }

  // What needs the tool waits for it; what does not works at once.
  const whenReady = (action) => (...args) => {
    if (tool) action(...args);
  };

  // A file dropped beside the zones is not opened by the browser in place of the page: sound
  // files and instruments go where "Add sound files" takes them, anything else opens as an image.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    if (event.target && event.target.closest && event.target.closest('.drop')) return;
    const files = event.dataTransfer ? [...event.dataTransfer.files] : [];
    if (files.length === 0) return;
    if (files.every((f) => soundName.test(f.name))) addSounds(files, $('sound-drop'));
    else openFiles(files, $('image-drop'));
  });
  window.addEventListener('beforeunload', (event) => {
    if (current && current.changed && !current.saved) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
  dropZone($('image-drop'), openFiles);
  // Sounds dropped before an image is open (also while the tool loads) are told where to go.
  dropZone($('sound-drop'), addSounds);
  $('image-input').addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    openFiles(files, $('image-drop'));
  });
  soundInput.addEventListener('change', (event) => {
    const files = [...event.target.files];
    event.target.value = '';
    addSounds(files, $('sound-drop'));
  });
  $('next-image-button').addEventListener('click', whenReady(async () => {
    const next = queue.shift();
    renderQueue();
    if (next) await openImage(next, $('next-image').hidden ? $('image-drop') : $('next-image'));
  }));
  $('new-form').addEventListener('submit', (event) => {
    event.preventDefault();
    if (tool) {
      makeImage($('new-button'));
    } else {
      makeWaits = true;
      working('The new image is made as soon as the tool has loaded.', $('new-button'));
    }
  });
  $('check-button').addEventListener('click', whenReady(async () => {
    const near = $('check-button');
    try {
      const result = await reading(current, 'check', at());
      problemsList.replaceChildren(...result.problems.map((text) => element('li', text)));
      problemsList.hidden = result.problems.length === 0;
      if (result.consistent) show(result.outcome, { near, text: 'The volume is consistent: no problems found.' });
      else show(result.outcome, { near, text: `The check found ${plural(result.problems.length, 'problem')}, listed below.` });
    } catch (error) {
      showError(error, { near });
    }
  }));
  $('zip-button').addEventListener('click', whenReady(() => extractAll($('zip-button'))));
  $('close-button').addEventListener('click', whenReady(async () => {
    const near = $('close-button');
    const name = current.name;
    if (!(await mayLeave(`Close ${name}`))) {
      show({ code: 'kept' }, { near, text: `${name} stays open.` });
      return;
    }
    closeImage();
    show({ code: 'done' }, { near: $('image-drop'), text: `${name} closed.` });
  }));
  $('label-form').addEventListener('submit', (event) => {
    event.preventDefault();
    if (tool) relabel($('label-button'));
  });
  $('select-all').addEventListener('change', (event) => {
    if (!current || !current.volume) return;
    selected.clear();
    if (event.target.checked) for (const f of current.volume.files) selected.add(f.slot);
    renderListing();
  });
  $('selection-zip').addEventListener('click', whenReady(() => zipSelected($('selection-zip'))));
  $('selection-delete').addEventListener('click', whenReady(() => deleteFiles(selectedFiles(), $('selection-delete'))));
  $('stop-button').addEventListener('click', () => {
    stopPlaying();
    show({ code: 'stopped' }, { near: $('stop-button'), text: 'Stopped.' });
  });
  for (const kind of ['img', 'hfe']) {
    $(`save-${kind}`).addEventListener('click', whenReady(() => saveImage(kind, $(`save-${kind}`))));
  }
  stopPlaying();

  function start() {
    tool = window.tovix;
    $('loading').hidden = true;
    document.body.dataset.ready = 'true';
    // A file chosen before this script ran, or while the module started, opens now.
    const early = waiting.length > 0 ? waiting : [...$('image-input').files];
    waiting = [];
    $('image-input').value = '';
    if (early.length > 0) openFiles(early, $('image-drop'));
    else if (makeWaits) makeImage($('new-button'));
    else show({ code: 'done' }, { text: 'Ready: open an image or make a new one.' });
    makeWaits = false;
  }

  if (window.tovix) {
    start();
  } else {
    window.addEventListener('tovixready', start);
    window.addEventListener('tovixfailed', () => {
      $('loading').hidden = true;
      show({ success: false, code: 'page' }, { text: `The tool could not start in this browser: ${window.tovixFailed}`,
        hint: 'Try a current Firefox, Chromium or Safari.' });
    });
  }
})();
