// The models package as one script for pages that do not carry it (the real-window check, staff
// previews): it sets `window.models`.
export * from '../src/models/index';
