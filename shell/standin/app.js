// The shell's stand-in page: shows what the core reports, through the injected global only.
const host = window.__TARNWICK__;
const show = (id, text) => { document.getElementById(id).textContent = text; };

if (!host) {
  show('info', 'Not running inside the launcher.');
} else {
  document.getElementById('minimise').onclick = () => host.window.minimize();
  document.getElementById('maximise').onclick = () => host.window.toggleMaximize();
  document.getElementById('close').onclick = () => host.window.close();
  host.listen('progress', ({ payload }) => {
    const line = `${payload.task} ${payload.phase} ${payload.message}`;
    show('events', `${document.getElementById('events').textContent}${line}\n`);
  });
  Promise.all([host.invoke('app_info'), host.invoke('settings_get')])
    .then(([info, settings]) => {
      show('version', `Launcher ${info.version}`);
      show('info', JSON.stringify({ info, settings }, null, 2));
    })
    .catch((e) => show('info', `Error: ${e}`));
}
