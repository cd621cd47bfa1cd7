// The models package for test pages (bundled by modelKit.ts into one script).
export * from '../../src/models/index';
export { prepareModel } from '../../src/models/geometry';

import { ModelViewer, type ModelViewerOptions } from '../../src/models/index';

export async function blobBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

/** A snapshot of `model` by a fresh viewer on an unattached canvas, as Base64 PNG; animation frozen at 0 s. */
export async function snapshotBase64(model: unknown, options: ModelViewerOptions, width: number, height: number, yaw: number): Promise<string> {
  const viewer = new ModelViewer(document.createElement('canvas'), { spin: false, interactive: false, clock: () => 0, ...options });
  try {
    viewer.setModel(model);
    await viewer.texturesSettled();
    return await blobBase64(await viewer.snapshot(width, height, yaw));
  } finally {
    viewer.dispose();
  }
}

/** The page's icon pixels for a description (scaled as asked) as Base64 RGBA, with the size. */
export async function iconBase64(model: unknown, opts: Record<string, unknown>): Promise<{ width: number; height: number; data: string } | null> {
  const { itemIconPixels } = await import('../../src/models/index');
  const p = await itemIconPixels(model, opts);
  if (!p) return null;
  return { width: p.width, height: p.height, data: await blobBase64(new Blob([p.data])) };
}
