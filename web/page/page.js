// The page: the form built from the converter's list of options, the file
// handed to the worker, its progress and sentences shown, the result
// offered for download. The state is on <body data-state>: loading, idle
// (no file yet), ready, converting, done or failed; with data-chosen (the
// files chosen so far) and data-looked (the last one the worker has looked
// at), scripts and tests wait on it.
'use strict';

(function () {
  const byId = (id) => document.getElementById(id);
  const form = byId('form');
  const fileInput = byId('input');
  const drop = byId('drop');
  const found = byId('found');
  const optionsBox = byId('options');
  const convertButton = byId('convert');
  const progress = byId('progress');
  const status = byId('status');
  const download = byId('download');

  let options = [];
  let file = null;
  let hint = null;        // what the worker found the chosen file to be
  let hintFor = 0;        // the request the awaited hint answers
  let hintSettings = [];  // the ids the hint set, put back when another file comes
  let downloadUrl = null;
  let converting = null;  // the file the worker converts, whose blocks it asks for

  function setState(state) {
    document.body.dataset.state = state;
    convertButton.disabled = state !== 'ready' && state !== 'done' && state !== 'failed';
  }

  function say(sentences) {
    status.replaceChildren(...sentences.map((sentence) => {
      const p = document.createElement('p');
      p.textContent = sentence;
      return p;
    }));
  }

  function control(id) { return byId(id); }

  function choices(option) {
    return option.choices.split('|').map((pair) => {
      const colon = pair.indexOf(':');
      return {value: pair.slice(0, colon), shown: pair.slice(colon + 1)};
    });
  }

  function buildOptions() {
    for (const option of options) {
      const box = document.createElement('div');
      box.className = 'option ' + option.kind;
      box.id = option.id + '-option';
      const label = document.createElement('label');
      label.htmlFor = option.id;
      label.textContent = option.label;
      let field;
      if (option.kind === 'flag') {
        field = document.createElement('input');
        field.type = 'checkbox';
      } else if (option.kind === 'choice') {
        field = document.createElement('select');
        for (const choice of choices(option)) field.add(new Option(choice.shown, choice.value));
      } else {
        field = document.createElement('input');
        field.type = 'text';
        field.autocomplete = 'off';
        field.spellcheck = false;
      }
      field.id = option.id;
      field.name = option.id;
      const help = document.createElement('p');
      help.className = 'help';
      help.id = option.id + '-help';
      help.textContent = option.help;
      field.setAttribute('aria-describedby', help.id);
      if (option.kind === 'flag') box.append(field, label, help);
      else box.append(label, field, help);
      optionsBox.append(box);
      field.addEventListener('change', changed);
    }
  }

  function effectiveFormat() {
    const chosen = control('format').value;
    if (chosen !== 'found') return chosen;
    return hint ? hint.format : 'plain';
  }

  function listed(list, name) { return list === '' || list.split('|').includes(name); }

  function applies(option, format, reverse, method) {
    if (option.id === 'format' || option.id === 'method') return true;
    return listed(option.formats, format) && listed(option.methods, method) &&
        (option.direction === '' || option.direction === (reverse ? 'reverse' : 'forward'));
  }

  function showApplicable() {
    const format = effectiveFormat();
    const reverseBox = control('reverse');
    const reverse = reverseBox !== null && reverseBox.checked && listed(options.find((o) => o.id === 'reverse').formats, format);
    const method = control('method').value;
    for (const option of options) byId(option.id + '-option').hidden = !applies(option, format, reverse, method);
  }

  function settingsText() {
    const format = effectiveFormat();
    const lines = ['format=' + format];
    for (const option of options) {
      if (option.id === 'format' || byId(option.id + '-option').hidden) continue;
      const field = control(option.id);
      const value = option.kind === 'flag' ? (field.checked ? '1' : '0') : field.value;
      lines.push(option.id + '=' + value.replace(/[\r\n]/g, ' '));
    }
    return lines.join('\n') + '\n';
  }

  function resetDownload() {
    download.hidden = true;
    download.removeAttribute('href');
    download.removeAttribute('download');
    download.removeAttribute('type');
    if (downloadUrl !== null) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
  }

  function changed() {
    showApplicable();
    if (document.body.dataset.state === 'done') {
      resetDownload();
      setState('ready');
    }
  }

  // The hint's settings (longitude first: columns and no header) go into
  // the form, where they can be seen and changed.
  function applyHint() {
    for (const id of hintSettings) {
      const field = control(id);
      if (field.type === 'checkbox') field.checked = false;
      else field.value = '';
    }
    hintSettings = [];
    for (const line of hint.settings.split('\n')) {
      const equals = line.indexOf('=');
      if (equals < 0) continue;
      const id = line.slice(0, equals);
      const field = control(id);
      if (field === null) continue;
      if (field.type === 'checkbox') field.checked = line.slice(equals + 1) === '1';
      else field.value = line.slice(equals + 1);
      hintSettings.push(id);
    }
    found.textContent = hint.sentence;
    showApplicable();
  }

  function chooseFile(chosen) {
    file = chosen;
    hint = null;
    found.textContent = '';
    resetDownload();
    progress.value = 0;
    if (file === null) {
      setState('idle');
      return;
    }
    say(['Looking at ' + file.name + '…']);
    setState('idle');
    worker.postMessage({type: 'hint', id: ++hintFor, file});
    document.body.dataset.chosen = String(hintFor);
  }

  const worker = window.WGS84RD_WORKER_SOURCE !== undefined
      ? new Worker(URL.createObjectURL(new Blob([window.WGS84RD_WORKER_SOURCE], {type: 'text/javascript'})))
      : new Worker('worker.js');

  worker.onmessage = (message) => {
    const data = message.data;
    if (data.type === 'ready') {
      options = data.options;
      buildOptions();
      showApplicable();
      say(['Choose a file to convert.']);
      setState('idle');
      if (fileInput.files.length > 0) chooseFile(fileInput.files[0]);
    } else if (data.type === 'failed') {
      say([data.sentence]);
      setState('failed');
      convertButton.disabled = true;
    } else if (data.type === 'hint') {
      if (data.id !== hintFor) return;
      hint = data.found;
      applyHint();
      document.body.dataset.looked = String(data.id);
      say(data.found.error ? [data.found.error] : [file.name + ': ' + file.size.toLocaleString('en') + ' bytes.']);
      setState('ready');
    } else if (data.type === 'read') {
      // The worker's next block of the file, read here while it converts
      // the one before; the bytes are handed over, not copied.
      converting.slice(data.offset, data.offset + data.size).arrayBuffer().then(
          (buffer) => worker.postMessage({type: 'chunk', offset: data.offset, buffer}, [buffer]),
          () => worker.postMessage({type: 'chunk', offset: data.offset, failed: true}));
    } else if (data.type === 'requests') {
      const names = performance.getEntriesByType('resource').map((entry) => entry.name).concat(data.names);
      for (const answer of requestsAsked.splice(0)) answer(names);
    } else if (data.type === 'progress') {
      // How often the bar moved, and whether it only ever went up, for
      // whoever drives the page.
      progress.dataset.updates = String(Number(progress.dataset.updates) + 1);
      if (data.bytes < progress.value) progress.dataset.rising = 'false';
      progress.max = Math.max(1, data.total);
      progress.value = data.bytes;
      progress.textContent = Math.round(100 * data.bytes / Math.max(1, data.total)) + '%';
    } else if (data.type === 'done') {
      say(data.result.sentences);
      status.dataset.milliseconds = String(data.result.milliseconds);
      status.dataset.memoryBytes = String(data.result.memoryBytes);
      if (data.result.ok) {
        downloadUrl = URL.createObjectURL(data.blob);
        download.href = downloadUrl;
        download.download = data.result.output;
        download.type = data.blob.type;  // the output's MIME type, for whoever reads the link
        download.textContent = 'Download ' + data.result.output;
        download.hidden = false;
        progress.value = progress.max;
        setState('done');
        download.focus();
      } else {
        setState('failed');
      }
    }
  };
  worker.onerror = (event) => {
    say(['The converter stopped: ' + (event.message || 'an error in its worker') + '.']);
    setState('failed');
    convertButton.disabled = true;
  };

  // Every address the page and its worker have fetched, so that anyone can
  // see that they are the page's own files: wgs84rdRequests().then(...).
  const requestsAsked = [];
  window.wgs84rdRequests = () => new Promise((answer) => {
    requestsAsked.push(answer);
    worker.postMessage({type: 'requests'});
  });

  fileInput.addEventListener('change', () => chooseFile(fileInput.files.length > 0 ? fileInput.files[0] : null));

  for (const type of ['dragenter', 'dragover']) {
    drop.addEventListener(type, (event) => {
      event.preventDefault();
      drop.classList.add('over');
    });
  }
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', (event) => {
    event.preventDefault();
    drop.classList.remove('over');
    if (event.dataTransfer.files.length === 0) return;
    fileInput.files = event.dataTransfer.files;
    chooseFile(fileInput.files[0]);
  });

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (file === null || convertButton.disabled) return;
    resetDownload();
    progress.max = Math.max(1, file.size);
    progress.value = 0;
    progress.dataset.updates = '0';
    progress.dataset.rising = 'true';
    say(['Converting ' + file.name + '…']);
    setState('converting');
    converting = file;
    worker.postMessage({type: 'convert', file, settings: settingsText(), format: effectiveFormat()});
  });
})();
