// The demo page's script: loads vorn's WebAssembly build, streams a long
// reply from a generator into the page and renders the editor on every
// keystroke. `window.demo` exposes the pieces for the console (and tests).
import { init, createStream, renderToHtml } from 'vorn/wasm';

const $ = (id) => document.getElementById(id);
const params = new URLSearchParams(location.search);

// A long reply: the sample, its sections numbered, repeated to `size` bytes.
function makeReply(sample, size) {
  let text = '# A long reply\n\n';
  for (let i = 1; text.length < size; i++) text += sample.replace(/^## (.*)$/m, `## ${i}. $1`) + '\n';
  return text;
}

// The generator: `chunk` characters every `delay` ms (0: as fast as it can).
async function* generate(text, chunk, delay) {
  for (let i = 0; i < text.length; i += chunk) {
    yield text.slice(i, i + chunk);
    if (delay) await new Promise((r) => setTimeout(r, delay));
  }
}

// Streams `chunks` into #done (final blocks) and #tail (the open part). Pushes
// happen as chunks arrive; the DOM is written at most once a frame, with
// the appends gathered since and the latest tail.
async function stream(chunks, options = { safe: true }) {
  const s = createStream('html', options);
  const done = $('done');
  const tail = $('tail');
  done.textContent = '';
  tail.textContent = '';
  const stats = { pushes: 0, bytes: 0, pushMs: 0, domMs: 0, resets: 0, writes: 0 };
  let pending = '';
  let latest = '';
  let reset = false;
  let frame = 0;
  const flush = () => {
    frame = 0;
    const t = performance.now();
    if (reset) done.innerHTML = pending;
    else if (pending) done.insertAdjacentHTML('beforeend', pending);
    tail.innerHTML = latest;
    pending = '';
    reset = false;
    stats.domMs += performance.now() - t;
    stats.writes++;
  };
  const take = (u) => {
    if (u.reset) {
      pending = u.append;
      reset = true;
      stats.resets++;
    } else pending += u.append;
    latest = u.tail;
    if (!frame) frame = requestAnimationFrame(flush);
  };
  for await (const chunk of chunks) {
    const t = performance.now();
    const u = s.push(chunk);
    stats.pushMs += performance.now() - t;
    stats.pushes++;
    stats.bytes += chunk.length;
    take(u);
  }
  const t = performance.now();
  take(s.end());
  stats.pushMs += performance.now() - t;
  if (frame) cancelAnimationFrame(frame);
  flush();
  return stats;
}

function renderEditor() {
  const t = performance.now();
  $('preview').innerHTML = renderToHtml($('source').value, { safe: true, dialect: $('dialect').value });
  $('edit-stats').textContent = `rendered in ${(performance.now() - t).toFixed(2)} ms`;
}

async function main() {
  const [sample] = await Promise.all([fetch('reply.md').then((r) => r.text()), init()]);
  const reply = makeReply(sample, Number(params.get('size')) || 30000);
  $('source').addEventListener('input', renderEditor);
  $('dialect').addEventListener('change', renderEditor);
  renderEditor();
  const start = $('start');
  start.disabled = false;
  start.addEventListener('click', async () => {
    start.disabled = true;
    const stats = await stream(generate(reply, Math.max(1, Number($('chunk').value)), Number($('delay').value)));
    $('stream-stats').textContent = `${stats.bytes} characters in ${stats.pushes} pushes: ` +
      `${stats.pushMs.toFixed(1)} ms rendering, ${stats.domMs.toFixed(1)} ms writing the page`;
    start.disabled = false;
  });
  $('stream-stats').textContent = `ready: a reply of ${reply.length} characters`;
  window.demo = { reply, stream, generate, renderEditor, ready: true };
  if (params.has('autostart')) start.click();
}

main();
