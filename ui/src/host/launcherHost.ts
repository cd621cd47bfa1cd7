// PageHost inside the launcher: every operation is one command (or event) of the core.
import { invoke, listen, type CommandName, type Commands, type ShellBridge } from './commands';
import { lateUnlisten, type PageHost } from './pageHost';

export function launcherHost(bridge: ShellBridge): PageHost {
  const call = <K extends CommandName>(name: K, args: Commands[K]['args']) => invoke(bridge, name, args);
  const host: PageHost = {
    kind: 'launcher',
    managesClient: true,
    updatesAtBoot: true,
    info: () => call('app_info', {}),
    http: (method, path, body) => call('api_request', { method, path, body }),
    session: () => call('session_get', {}),
    saveLastProfile: async (name) => {
      await call('session_last_profile', { name });
    },
    signIn: async (opened) => {
      // Listen before starting so the first address cannot slip past.
      const registering = listen(bridge, 'signin-opened', (url) => opened(url));
      const stop = lateUnlisten(registering);
      try {
        await registering.catch(() => undefined);
        await call('discord_sign_in', {});
      } finally {
        stop();
      }
    },
    accountAuth: (kind, body) => call('account_auth', { path: '/auth/account/' + kind, body }),
    signOut: async () => {
      await call('sign_out', {});
    },
    openUrl: async (url) => {
      await call('open_url', { url });
    },
    reserveTab: () => (url) => {
      if (url) call('open_url', { url }).catch(() => undefined);
    },
    settings: () => call('settings_get', {}),
    saveSettings: async (settings) => {
      await call('settings_set', { settings });
    },
    clientState: () => call('client_state', {}),
    updateClient: () => call('client_update', {}),
    play: async (req) => {
      await call('play', { req });
    },
    onProgress: (handler) => lateUnlisten(listen(bridge, 'progress', handler)),
    onClientExit: (handler) => lateUnlisten(listen(bridge, 'client-exit', handler)),
    checkLauncherUpdate: () => call('launcher_update_check', {}),
    installLauncherUpdate: async () => {
      await call('launcher_update_install', {});
    },
    render: (kind, name, objId) => call('render_set', { kind, name, objId }),
    wantRenders: async (items, publish) => {
      await call('renders_want', { items, publish });
    },
    fileUrl: (path) => bridge.convertFileSrc(path),
    window: {
      minimize: () => void bridge.window.minimize(),
      toggleMaximize: () => void bridge.window.toggleMaximize(),
      close: () => void bridge.window.close(),
      startDragging: bridge.window.startDragging ? () => void bridge.window.startDragging!() : undefined,
    },
  };
  return host;
}
