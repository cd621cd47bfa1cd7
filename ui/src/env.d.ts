/// <reference types="vite/client" />
declare const __APP_VERSION__: string;
interface ImportMetaEnv {
  readonly VITE_WEB_CLIENT_URL?: string;
  readonly VITE_DISCORD_INVITE?: string;
  readonly VITE_DOWNLOAD_URL?: string;
}
