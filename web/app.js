// The page: an image chosen, dropped or made new, its listing, the WAVs taken out, sound files
// added, and the image downloaded again. Everything goes through window.tovix.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const outcomeBox = $('outcome');
  const problemsList = $('problems');
  const listing = $('listing');
  const soundInput = $('sound-input');

  // The image the page works on: its file name, its bytes, whether the page changed it.
  let current = null;
  let shown = 0;  // outcomes shown so far, on the status line as data-seq

  function element(tag, text, className) {
    const node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  // An outcome of the tool (or a plain text) in the status line, with the reason and the files
  // it names.
  function show(outcome, lines = []) {
    outcomeBox.replaceChildren();
    const good = outcome.success !== false;
    outcomeBox.className = `outcome ${good ? 'good' : 'bad'}`;
    outcomeBox.dataset.code = outcome.code || '';
    outcomeBox.dataset.seq = String(++shown);
    outcomeBox.append(element('p', outcome.message || (good ? 'Done.' : 'Failed.'), 'message'));
    if (outcome.reason) outcomeBox.append(element('p', outcome.reason, 'reason'));
    const items = [...lines];
    for (const failure of outcome.failures || []) {
      items.push(`${failure.file}: ${failure.message}${failure.reason ? ` (${failure.reason})` : ''}`);
    }
    if (items.length > 0) {
      const list = element('ul');
      for (const item of items) list.append(element('li', item));
      outcomeBox.append(list);
    }
  }

  function showError(error) {
    if (error instanceof tovix.TovixError) {
      show(error.outcome);
    } else {
      show({ success: false, code: 'page', message: String(error && error.message ? error.message : error) });
    }
  }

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
  const stem = (name) => name.replace(/\.(img|hfe)$/i, '');
  // A name of the disk as a PC file name: its padding off, nothing a folder would take.
  const fileName = (name) => name.trimEnd().replace(/[\\/:*?"<>|\x00-\x1f]/g, '_') || 'file';

  async function bytesOfFile(file) {
    let bytes = new Uint8Array(await file.arrayBuffer());
    let name = file.name;
    if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      bytes = new Uint8Array(await new Response(stream).arrayBuffer());
      name = name.replace(/\.gz$/i, '');
    }
    return { name, bytes };
  }

  function loopsText(sample) {
    if (!sample || sample.loops.length === 0) return '';
    return sample.loops.map((loop) => `${loop.start}-${loop.end}`).join(', ');
  }

  function sampleButton(label, title, action) {
    const button = element('button', label);
    button.type = 'button';
    button.setAttribute('aria-label', title);
    button.addEventListener('click', action);
    return button;
  }

  function exportFile(file, stereo) {
    try {
      const base = stereo ? file.name.trimEnd().replace(/[-_ ]?L$/, '') : file.name;
      const bytes = file.type === 'S' ? tovix.exportWav(current, file.name, { stereo })
                                      : tovix.exportRaw(current, file.name, { type: file.type });
      const name = `${fileName(base)}${file.type === 'S' ? '.wav' : `.${file.type}`}`;
      download(name, bytes);
      show({ code: 'file_copied', message: `${name} saved.` });
    } catch (error) {
      showError(error);
    }
  }

  function renderListing(volume) {
    const body = listing.tBodies[0];
    body.replaceChildren();
    for (const file of volume.files) {
      const row = element('tr');
      const sample = file.sample;
      row.append(element('td', file.name.trimEnd(), 'name'), element('td', file.type),
                 element('td', String(file.length), 'number'),
                 element('td', sample ? `${sample.rate} Hz` : '', 'number'), element('td', loopsText(sample)),
                 element('td', sample && sample.partner ? sample.partner.name.trimEnd() : '', 'name'));
      const actions = element('td');
      const shown = file.name.trimEnd();
      if (file.type === 'S') {
        actions.append(sampleButton('WAV', `WAV of ${shown}`, () => exportFile(file, false)));
        if (sample && sample.partner && sample.partner.slot > file.slot) {
          actions.append(sampleButton('Stereo WAV', `Stereo WAV of the pair ${shown} and ${sample.partner.name.trimEnd()}`,
            () => exportFile(file, true)));
        }
      } else {
        actions.append(sampleButton('Raw', `Raw file ${shown}`, () => exportFile(file, false)));
      }
      row.append(actions);
      body.append(row);
    }
    listing.hidden = volume.files.length === 0;
    const density = volume.density === 'hd' ? 'high density' : 'double density';
    const count = volume.files.length === 1 ? '1 file' : `${volume.files.length} files`;
    $('volume-summary').textContent =
      `${current.name}: ${volume.kind} volume, ${density}, label "${volume.label.trimEnd()}", ` +
      `${volume.free_bytes} bytes free, ${count}.`;
  }

  function renderSaveState() {
    $('save-state').textContent = current
      ? `${current.name}${current.changed ? ': changed in this page, not saved yet.' : ': as it was opened.'}`
      : 'No image yet.';
    $('save-img').disabled = $('save-hfe').disabled = !current;
  }

  // Lists `image` and makes it the page's image; a failure leaves the page without one.
  function useImage(image, changed) {
    problemsList.hidden = true;
    try {
      current = { ...image, changed };
      renderListing(tovix.list(current));
      $('volume-actions').hidden = false;
      soundInput.disabled = false;
      renderSaveState();
      return true;
    } catch (error) {
      current = null;
      listing.hidden = true;
      $('volume-actions').hidden = true;
      soundInput.disabled = true;
      $('volume-summary').textContent = 'No image.';
      renderSaveState();
      showError(error);
      return false;
    }
  }

  async function openImage(file) {
    try {
      const image = await bytesOfFile(file);
      if (useImage(image, false)) show({ code: 'done', message: `${image.name} opened.` });
    } catch (error) {
      showError(error);
    }
  }

  async function addSounds(fileList) {
    if (!current) {
      show({ success: false, code: 'page', message: 'Open or make an image first.' });
      return;
    }
    try {
      const files = await Promise.all([...fileList].map(async (f) => ({ name: f.name, bytes: new Uint8Array(await f.arrayBuffer()) })));
      if (files.length === 0) return;
      const { image, outcome } = tovix.add(current, files);
      if (outcome.success) {
        useImage({ name: current.name, bytes: image }, true);
        show(outcome, outcome.files.map((name) => `${name.trimEnd()} written`));
      } else {
        show(outcome);
      }
    } catch (error) {
      showError(error);
    }
  }

  function dropZone(zone, onFiles) {
    zone.addEventListener('dragover', (event) => {
      event.preventDefault();
      zone.classList.add('over');
    });
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
    zone.addEventListener('drop', (event) => {
      event.preventDefault();
      zone.classList.remove('over');
      if (event.dataTransfer && event.dataTransfer.files.length > 0) onFiles(event.dataTransfer.files);
    });
  }

  function start() {
    // A file dropped beside a zone is not opened by the browser in place of the page.
    for (const type of ['dragover', 'drop']) window.addEventListener(type, (event) => event.preventDefault());
    dropZone($('image-drop'), (files) => openImage(files[0]));
    dropZone($('sound-drop'), addSounds);
    $('image-input').addEventListener('change', (event) => {
      if (event.target.files.length > 0) openImage(event.target.files[0]);
      event.target.value = '';
    });
    soundInput.addEventListener('change', (event) => {
      addSounds(event.target.files);
      event.target.value = '';
    });

    $('new-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const kind = $('new-kind').value;
      const label = $('new-label').value;
      try {
        const bytes = tovix.format(kind, $('new-density').value, label);
        const name = `${fileName(label.toLowerCase().replace(/ /g, '-')) || kind}.img`;
        if (useImage({ name, bytes }, true)) show({ code: 'formatted', message: `${name}: a new ${kind.toUpperCase()} volume.` });
      } catch (error) {
        showError(error);
      }
    });

    $('check-button').addEventListener('click', () => {
      try {
        const result = tovix.check(current);
        problemsList.replaceChildren(...result.problems.map((text) => element('li', text)));
        problemsList.hidden = result.problems.length === 0;
        show(result.consistent ? { code: 'done', message: 'Volume is consistent' } : result.outcome,
             result.consistent ? [] : [`${result.problems.length} problem(s), listed below the contents`]);
      } catch (error) {
        showError(error);
      }
    });

    $('zip-button').addEventListener('click', () => {
      try {
        const files = tovix.extract(current);
        const name = `${stem(current.name)}.zip`;
        download(name, tovixZip(files.map((f) => ({ name: `${stem(current.name)}/${f.name}`, bytes: f.bytes }))));
        show({ code: 'files_extracted', message: `${name} saved: ${files.length} files.` });
      } catch (error) {
        showError(error);
      }
    });

    for (const kind of ['img', 'hfe']) {
      $(`save-${kind}`).addEventListener('click', () => {
        try {
          const same = (kind === 'hfe') === isHfe(current.bytes);
          const bytes = same ? current.bytes : tovix.convert(current, kind);
          download(`${stem(current.name)}.${kind}`, bytes);
          show({ code: 'file_copied', message: `${stem(current.name)}.${kind} saved.` });
        } catch (error) {
          showError(error);
        }
      });
    }

    document.body.dataset.ready = 'true';
    show({ code: 'done', message: 'Ready: open an image or make a new one.' });
  }

  if (window.tovix) {
    start();
  } else {
    window.addEventListener('tovixready', start);
    window.addEventListener('tovixfailed', () => {
      show({ success: false, code: 'page', message: `The tool could not start in this browser: ${window.tovixFailed}` });
    });
  }
})();
