// Product pictures on screen: the page's one picture chooser, and the views that draw what it
// chose (a pixel-exact icon, a media picture, a render set that plays its frames).
import { useEffect, useState } from 'preact/hooks';
import type { Frame } from '../frame/controller';
import { useFrame } from '../frame/context';
import { ItemIcons, Turntables } from '../models/index';
import { frameDelay, pixelScale, ProductPictures, type PictureProduct, type ProductPicture } from './productPictures';

/** The page's picture chooser: one per frame (`frame.use(PagePictures)`), so answers are shared. */
export class PagePictures extends ProductPictures {
  /** The page's own item icons, shared with screens that show items outside the store. */
  readonly icons: ItemIcons;

  constructor(frame: Frame) {
    const model = (id: number) => frame.api.model('item', id);
    const icons = new ItemIcons(model);
    const turntables = new Turntables(model);
    super({
      coreRender: async (kind, objId) => {
        const set = await frame.host.render(kind, null, objId);
        return set ? { frames: set.frames.map((f) => frame.host.fileUrl(f)), delays: set.delays } : null;
      },
      pageIcon: (id) => icons.get(id),
      turntable: (id) => turntables.get(id),
      get: (path) => frame.host.http('GET', path, null),
      serverUrl: (path) => frame.serverUrl(path),
    });
    this.icons = icons;
  }
}

/** The icon's size until it has loaded. */
const ICON_GUESS = { width: 36, height: 32 };

/** An icon drawn pixel-exact at the largest whole multiple of its size that fits the box. */
export function PixelIcon(props: { src: string; width: number; height: number; alt?: string; onError?: () => void }) {
  const { src, width, height, alt = '', onError } = props;
  // Kept with the address it belongs to: a cached picture can load before any effect runs.
  const [loaded, setLoaded] = useState<{ src: string; width: number; height: number } | null>(null);
  const natural = loaded && loaded.src === src ? loaded : ICON_GUESS;
  const k = pixelScale(natural, { width, height });
  return (
    <img
      class="pixel-icon"
      src={src}
      alt={alt}
      width={natural.width * k}
      height={natural.height * k}
      onError={onError}
      onLoad={(e) => {
        const img = e.currentTarget as HTMLImageElement;
        if (img.naturalWidth > 0) setLoaded({ src, width: img.naturalWidth, height: img.naturalHeight });
      }}
    />
  );
}

/** A render set: the first frame at once, the first advance after 100 ms, then each frame's delay. */
export function RenderSetView(props: { frames: string[]; delays: number[] | null; alt?: string; onError?: () => void }) {
  const { frames, delays, alt = '', onError } = props;
  const frame = useFrame();
  const [at, setAt] = useState(0);
  useEffect(() => {
    setAt(0);
    if (frames.length < 2) return;
    let i = 0;
    let timer: unknown = null;
    let live = true;
    const step = (first: boolean) => {
      timer = frame.screenTimers.setTimeout(() => {
        if (!live) return;
        i = (i + 1) % frames.length;
        setAt(i);
        step(false);
      }, frameDelay({ frames, delays }, i, first));
    };
    step(true);
    return () => {
      live = false;
      frame.screenTimers.clearTimeout(timer);
    };
  }, [frames, delays, frame]);
  return <img class="render-frame" src={frames[at] ?? frames[0]} alt={alt} onError={onError} />;
}

export interface ProductPictureProps {
  product: PictureProduct & { title: string };
  /** Cards that must stay small ask for icons only. */
  iconsOnly?: boolean;
  /** The box an icon is fitted into. */
  iconBox: { width: number; height: number };
  /** Nothing instead of the title while there is no picture (a picture whose names stand elsewhere). */
  untitled?: boolean;
}

/** The product's picture, or its title while none is known (and when there is none). */
export function ProductPictureView({ product, iconsOnly = false, iconBox, untitled = false }: ProductPictureProps) {
  const frame = useFrame();
  // Keyed by what the choice reads, so a reloaded store with the same products keeps its pictures.
  const wanted = [product.mediaUrl, product.iconUrl, product.objId, product.renders.item, iconsOnly].join('|');
  const [pic, setPic] = useState<{ for: string; picture: ProductPicture | null } | null>(null);
  const [broken, setBroken] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    void frame
      .use(PagePictures)
      .choose(product, iconsOnly)
      .then((picture) => live && setPic({ for: wanted, picture }));
    return () => {
      live = false;
    };
  }, [wanted, frame]);
  const picture = pic && pic.for === wanted ? pic.picture : null;
  const title = untitled ? null : <span class="picture-title">{product.title}</span>;
  if (!picture) return title;
  const key = picture.kind === 'renders' ? picture.frames[0] : picture.src;
  if (broken === key) return title;
  const fail = () => setBroken(key);
  if (picture.kind === 'icon')
    return <PixelIcon src={picture.src} width={iconBox.width} height={iconBox.height} alt={product.title} onError={fail} />;
  if (picture.kind === 'media') return <img class="media-picture smooth" src={picture.src} alt={product.title} onError={fail} />;
  return <RenderSetView frames={picture.frames} delays={picture.delays} alt={product.title} onError={fail} />;
}
