// A sprite drawn pixel-exact at the largest whole scale (up to a limit) that fits a square box,
// for content pages and the wiki.
import { useState } from 'preact/hooks';

/** The largest whole scale up to `most` at which a picture fits a square of `box` pixels (at least 1). */
export function spriteScale(natural: { width: number; height: number }, box: number, most: number): number {
  const side = Math.max(natural.width, natural.height, 1);
  return Math.max(1, Math.min(most, Math.floor(box / side)));
}

export function SpriteImage({ src, height, scale, alt }: { src: string; height: number; scale: number; alt: string }) {
  const [natural, setNatural] = useState<{ width: number; height: number } | null>(null);
  const k = natural ? spriteScale(natural, height, scale) : 1;
  return (
    <span class="sprite-box" style={{ height: height + 'px' }}>
      <img
        class="pixel"
        src={src}
        alt={alt}
        width={natural ? natural.width * k : undefined}
        height={natural ? natural.height * k : undefined}
        onLoad={(e) => {
          const img = e.currentTarget as HTMLImageElement;
          if (img.naturalWidth > 0) setNatural({ width: img.naturalWidth, height: img.naturalHeight });
        }}
      />
    </span>
  );
}
