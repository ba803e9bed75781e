// The show's page: draws the state the player streams (server-sent events) and
// sends the buttons' commands. Times are the player's local time as it gives them.
'use strict';

const OutletCount = 4;

function $(id) {
  return document.getElementById(id);
}

// "2026-12-16T17:05:00+01:00" -> "17:05", "tomorrow 17:05" or "2026-12-24 17:05".
function when(iso) {
  const pad = (n) => String(n).padStart(2, '0');
  const day = (offset) => {
    const date = new Date();
    date.setDate(date.getDate() + offset);
    return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
  };
  const time = iso.slice(11, 16);
  if (iso.slice(0, 10) === day(0))
    return time;
  return iso.slice(0, 10) === day(1) ? `tomorrow ${time}` : `${iso.slice(0, 10)} ${time}`;
}

function phaseText(state) {
  switch (state.show) {
    case 'playing':
      return state.window_end ? `Playing until ${when(state.window_end)}` : 'Playing';
    case 'outside':
      return state.next_start ? `Outside the windows until ${when(state.next_start)}` : 'Outside the windows';
    case 'waiting':
      return state.next_start ? `Waiting to start at ${when(state.next_start)}` : 'Waiting for the clock';
    default:
      return 'Stopped';
  }
}

function show(state) {
  $('show').textContent = state.id;
  document.title = `${state.id}: Lumistep`;
  $('phase').textContent = phaseText(state);
  document.body.dataset.show = state.show;
  document.body.dataset.mode = state.mode;

  const answers = state.switch === 'ON';
  $('switch-dot').className = answers ? 'dot good' : 'dot bad';
  $('switch').textContent = (answers ? 'The switch answers' : 'The switch does not answer')
    + (state.switch_since ? ` since ${when(state.switch_since)}` : '');

  for (let n = 1; n <= OutletCount; ++n) {
    const outlet = $(`outlet-${n}`);
    const value = state.outlets[n] || '';
    const hold = state.holds[n] || '';
    const played = state.enabled.includes(n);
    outlet.dataset.state = value;
    outlet.dataset.hold = hold;
    outlet.querySelector('.lamp').className = `lamp ${value === 'ON' ? 'on' : value === 'OFF' ? 'off' : 'unknown'}`;
    const what = value === '' ? 'not known' : value === 'ON' ? 'on' : 'off';
    const why = hold ? `held ${hold === 'ON' ? 'on' : 'off'}` : played ? 'by its track' : 'no track';
    outlet.querySelector('.state').textContent = `${what} · ${why}`;
    for (const button of outlet.querySelectorAll('button'))
      button.setAttribute('aria-pressed', String(button.dataset.order === (hold || 'AUTO')));
  }
  for (const button of document.querySelectorAll('[data-mode]'))
    button.setAttribute('aria-pressed', String(button.dataset.mode === state.mode));

  const warnings = $('warnings');
  warnings.replaceChildren(...state.warnings.map((text) => {
    const item = document.createElement('li');
    item.textContent = text;
    return item;
  }));
  $('trouble').classList.toggle('quiet', state.warnings.length === 0);
  if (state.warnings.length === 0)
    warnings.replaceChildren(Object.assign(document.createElement('li'), { textContent: 'None' }));

  const windows = [];
  if (state.window_end)
    windows.push(`This window ends: ${when(state.window_end)}`);
  if (state.next_start)
    windows.push(`Next window: ${when(state.next_start)}`);
  $('windows').textContent = windows.length ? windows.join(' · ') : 'No window ahead';
}

function link(text, good) {
  $('link').textContent = text;
  $('link').className = good ? 'good' : 'bad';
}

async function command(path, payload) {
  try {
    const reply = await fetch(path, { method: 'POST', body: payload, headers: { 'Content-Type': 'text/plain' } });
    if (reply.status === 401)
      location.assign('/login');
    else if (!reply.ok)
      link(`Refused: ${(await reply.text()).trim()}`, false);
  } catch (error) {
    link('The player does not answer', false);
  }
}

function listen() {
  const source = new EventSource('/api/events');
  source.onopen = () => link('Live', true);
  source.onmessage = (event) => show(JSON.parse(event.data));
  source.onerror = () => {
    link('Connection lost; trying again', false);
    if (source.readyState !== EventSource.CLOSED)
      return; // the browser tries again by itself
    // Refused for good: a session that ended (a restarted player) asks for the
    // login again; anything else is tried again shortly.
    fetch('/api/state').then((reply) => {
      if (reply.status === 401)
        location.assign('/login');
      else
        setTimeout(listen, 2000);
    }, () => setTimeout(listen, 2000));
  };
}

const template = $('outlet').content.firstElementChild;
for (let n = 1; n <= OutletCount; ++n) {
  const outlet = template.cloneNode(true);
  outlet.id = `outlet-${n}`;
  outlet.querySelector('.name').textContent = `Outlet ${n}`;
  for (const button of outlet.querySelectorAll('button')) {
    button.id = `outlet-${n}-${button.dataset.order.toLowerCase()}`;
    button.addEventListener('click', () => command(`/api/outlet/${n}`, button.dataset.order));
  }
  $('outlets').append(outlet);
}
for (const button of document.querySelectorAll('[data-mode]'))
  button.addEventListener('click', () => command('/api/mode', button.dataset.mode));
listen();
