// 3D models and item icons for the screens; see README.md beside this file.
export { decodeModel, DEFAULT_LIGHTING, MAX_TEXTURES } from './description';
export type { DecodedModel, IconView, ModelLighting, ModelTexture } from './description';
export { ModelViewer, mountModelViewer, TOOLTIP_FIXED, TOOLTIP_ZOOMABLE } from './viewer';
export type { ModelViewerOptions } from './viewer';
export { Turntables, TURNTABLE_DELAY, TURNTABLE_PICTURES, TURNTABLE_SIZE } from './turntable';
export type { RenderSet, TurntableOptions } from './turntable';
export {
  ItemIconRenderer,
  ICON_HEIGHT,
  ICON_WIDTH,
  NO_PICTURE,
  iconTexture,
  itemIconPicture,
  scalePicture,
  trimPicture,
} from './itemIcon';
export type { IconOptions, IconTexture, Picture } from './itemIcon';
export { ItemIcons, decodePng, itemIconPixels, pageIconTextures, pictureToPng } from './pageIcons';
