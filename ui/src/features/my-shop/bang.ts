// The bang drawn on two canvases: under the halos, the turning rays; over the rings, the small
// particles (firework spokes, smoke puffs, sparks). As animated elements, the particles cost a
// style pass and a paint per frame on the page thread, and two rays layers bigger than the
// screen turning cost the compositor more than a frame's time without a GPU; here each frame is
// a few dozen wedge fills and a few hundred sprite draws. The motion is the CSS animation each
// had: the same keyframes, durations, delays and easing curves, filled before and after.
import type { Effects, RayBand } from './model';
import { RAYS_OPACITY, SPOKES } from './model';

/** CSS's cubic-bezier(x1, y1, x2, y2) as a function of the linear progress 0..1. */
export function cubicBezier(x1: number, y1: number, x2: number, y2: number): (p: number) => number {
  const at = (a: number, b: number, t: number) => 3 * a * t * (1 - t) ** 2 + 3 * b * t * t * (1 - t) + t ** 3;
  const slope = (a: number, b: number, t: number) => 3 * a * (1 - t) ** 2 + 6 * (b - a) * t * (1 - t) + 3 * (1 - b) * t * t;
  return (p) => {
    if (p <= 0) return 0;
    if (p >= 1) return 1;
    // Newton's method on x(t) = p, falling back to bisection where the slope is flat.
    let t = p;
    for (let i = 0; i < 8; i++) {
      const d = slope(x1, x2, t);
      if (Math.abs(d) < 1e-6) break;
      const next = t - (at(x1, x2, t) - p) / d;
      if (next < 0 || next > 1) break;
      t = next;
    }
    if (Math.abs(at(x1, x2, t) - p) > 1e-5) {
      let lo = 0;
      let hi = 1;
      for (let i = 0; i < 40; i++) {
        t = (lo + hi) / 2;
        if (at(x1, x2, t) < p) lo = t;
        else hi = t;
      }
    }
    return at(y1, y2, t);
  };
}

const EASE_OUT = cubicBezier(0, 0, 0.58, 1);
const SPARK_EASE = cubicBezier(0.1, 0.8, 0.3, 1);

/** A particle's motion: duration, easing and its keyframes' scale and opacity. */
interface Motion {
  ms: number;
  ease: (p: number) => number;
  scale: [number, number];
  /** Opacity at the start, and from which progress it falls to 0 (an extra keyframe holds it until then). */
  opacity: number;
  holdUntil: number;
}
export const SPARK: Motion = { ms: 1100, ease: SPARK_EASE, scale: [1, 0.4], opacity: 1, holdUntil: 0.8 };
export const SPOKE: Motion = { ms: 900, ease: EASE_OUT, scale: [1, 0.4], opacity: 1, holdUntil: 0 };
export const PUFF: Motion = { ms: 1800, ease: EASE_OUT, scale: [0.5, 2.4], opacity: 0.8, holdUntil: 0 };
export const SPOKE_SIZE = 4;
/** Where the rays and the particles' bursts centre: half across, 45 % down. */
const MID_X = 0.5;
const MID_Y = 0.45;

/** Where a particle is `t` ms after the bang: the share of its way out, its scale and opacity. */
export function motionAt(m: Motion, delay: number, t: number): { way: number; scale: number; alpha: number } {
  const p = Math.min(1, Math.max(0, (t - delay) / m.ms));
  const e = m.ease(p);
  // Per CSS, the easing runs anew over each pair of keyframes: opacity's last pair starts at holdUntil.
  const fade = p <= m.holdUntil ? 0 : m.ease((p - m.holdUntil) / (1 - m.holdUntil));
  return { way: e, scale: m.scale[0] + (m.scale[1] - m.scale[0]) * e, alpha: m.opacity * (1 - fade) };
}

/** When the last particle has faded out, in ms after the bang. */
export function particlesEnd(fx: Effects): number {
  const last = (xs: { delay: number }[], ms: number) => Math.max(0, ...xs.map((x) => x.delay + ms));
  return Math.max(last(fx.sparks, SPARK.ms), last(fx.smoke, PUFF.ms), last(fx.fireworks, SPOKE.ms));
}

const polar = (angle: number, distance: number, vmin: number) => {
  const a = (angle * Math.PI) / 180;
  return [Math.cos(a) * distance * vmin, Math.sin(a) * distance * vmin];
};

/**
 * A round sprite of `size` CSS pixels, drawn once and reused: with a glow in `glow` or softened
 * itself, by a Gaussian blur of standard deviation `sigma` (box-shadow's blur radius is two
 * sigma, filter: blur()'s length one). Both come from the canvas's shadow, which every engine we
 * ship draws (a canvas `filter` is not in all of them).
 */
function sprite(size: number, colour: string, dpr: number, sigma: number, glow: string | null): HTMLCanvasElement {
  const pad = Math.ceil(sigma * 3) + 1;
  const c = document.createElement('canvas');
  c.width = c.height = Math.ceil((size + 2 * pad) * dpr);
  const g = c.getContext('2d')!;
  const mid = c.width / 2;
  const disc = (x: number) => {
    g.beginPath();
    g.arc(x, mid, (size / 2) * dpr, 0, Math.PI * 2);
    g.fill();
  };
  // Shadows ignore the canvas's transform, so everything is in device pixels.
  g.shadowBlur = 2 * sigma * dpr;
  if (glow) {
    g.shadowColor = g.fillStyle = glow;
    disc(mid);
    g.shadowColor = 'transparent';
    g.fillStyle = colour;
    disc(mid);
  } else {
    // Only the shadow lands on the sprite: the disc itself is drawn a sprite's width to the left.
    g.shadowColor = g.fillStyle = colour;
    g.shadowOffsetX = c.width;
    disc(mid - c.width);
  }
  return c;
}

interface Piece {
  img: HTMLCanvasElement;
  /** Device pixels per CSS pixel of the sprite. */
  dpr: number;
  /** Where its box's centre starts, relative to the stage's size, and its offset in pixels. */
  fx: number;
  fy: number;
  ox: number;
  oy: number;
  angle: number;
  distance: number;
  delay: number;
  motion: Motion;
}

/** The particles in drawing order: spokes under smoke under sparks, as the elements stacked. */
function pieces(fx: Effects, dpr: number, glow: string): Piece[] {
  const cache = new Map<string, HTMLCanvasElement>();
  const img = (size: number, colour: string, sigma: number, halo: string | null) => {
    const key = [size, colour, sigma, halo].join();
    if (!cache.has(key)) cache.set(key, sprite(size, colour, dpr, sigma, halo));
    return cache.get(key)!;
  };
  const out: Piece[] = [];
  for (const f of fx.fireworks)
    for (let k = 0; k < SPOKES; k++)
      out.push({ img: img(SPOKE_SIZE, f.colours[k % 2], 0, null), dpr, fx: f.x / 100, fy: f.y / 100, ox: SPOKE_SIZE / 2, oy: SPOKE_SIZE / 2, angle: (360 / SPOKES) * k, distance: f.radius, delay: f.delay, motion: SPOKE });
  for (const p of fx.smoke) out.push({ img: img(p.size, p.colour, 2, null), dpr, fx: MID_X, fy: MID_Y, ox: p.size / 2, oy: p.size / 2, angle: p.angle, distance: p.distance, delay: p.delay, motion: PUFF });
  for (const p of fx.sparks) out.push({ img: img(p.size, p.colour, 3, glow), dpr, fx: MID_X, fy: MID_Y, ox: p.size / 2, oy: p.size / 2, angle: p.angle, distance: p.distance, delay: p.delay, motion: SPARK });
  return out;
}

/** The ray sets at `t` ms after the bang, on a canvas of w x h CSS pixels, cleared first. */
function drawRays(g: CanvasRenderingContext2D, bands: RayBand[], t: number, w: number, h: number): void {
  const cx = MID_X * w;
  const cy = MID_Y * h;
  // Reaches every corner: the rays once were a square of 160 vmax that always covered the screen.
  const reach = Math.hypot(Math.max(cx, w - cx), Math.max(cy, h - cy)) + 2;
  const rad = (deg: number) => ((deg - 90) * Math.PI) / 180;
  g.globalAlpha = RAYS_OPACITY;
  for (const b of bands) {
    const turn = ((t / b.turnMs) % 1) * 360;
    g.beginPath();
    for (let a = 0; a < 360; a += b.every) {
      g.moveTo(cx, cy);
      g.arc(cx, cy, reach, rad(turn + a), rad(turn + a + b.band));
      g.closePath();
    }
    g.fillStyle = b.colour;
    g.fill();
  }
  g.globalAlpha = 1;
}

/** Sizes a canvas to w x h CSS pixels at `dpr`; clears it; leaves it drawing in CSS pixels. */
function fresh(c: HTMLCanvasElement, g: CanvasRenderingContext2D, dpr: number, cssW: number, cssH: number): void {
  const w = Math.round(cssW * dpr);
  const h = Math.round(cssH * dpr);
  if (c.width !== w || c.height !== h) {
    c.width = w;
    c.height = h;
  } else {
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, w, h);
  }
  g.setTransform(dpr, 0, 0, dpr, 0, 0);
}

/**
 * Plays the bang from now on: the rays (if any) for as long as it lasts, the particles until the
 * last has faded. Returns the stop, for when the stage moves on. Nothing runs while the page is
 * hidden; the show's clock goes on meanwhile, as CSS animations' does.
 */
export function playBang(canvases: { rays: HTMLCanvasElement | null; particles: HTMLCanvasElement }, fx: Effects, bands: RayBand[]): () => void {
  const under = canvases.rays?.getContext('2d') ?? null;
  const over = canvases.particles.getContext('2d');
  if (!over) return () => {};
  const dpr = window.devicePixelRatio || 1;
  // The sparks' glow was the stage's text colour.
  const list = pieces(fx, dpr, getComputedStyle(canvases.particles).color || '#fff');
  const end = particlesEnd(fx);
  let start: number | null = null;
  let frame = 0;
  let done = false;
  let particlesDone = false;
  // Both canvases fill the stage. Its size is read when it changes, not each frame: reading it
  // would force a style and layout pass per frame.
  let w = canvases.particles.clientWidth;
  let h = canvases.particles.clientHeight;
  const resized = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(([e]) => ({ width: w, height: h } = e.contentRect));
  resized?.observe(canvases.particles);
  const draw = (now: number) => {
    frame = 0;
    if (start === null) start = now;
    const t = now - start;
    if (under && canvases.rays && bands.length > 0) {
      // At half resolution: a full-screen canvas is copied to the compositor every frame, and
      // the rays' long straight edges lose little when stretched.
      fresh(canvases.rays, under, dpr / 2, w, h);
      drawRays(under, bands, t, w, h);
    }
    if (!particlesDone) {
      fresh(canvases.particles, over, dpr, w, h);
      if (t >= end) particlesDone = true;
      else drawParticles(over, list, t, w, h);
    }
    done = particlesDone && (!under || bands.length === 0);
    if (!done && !document.hidden) frame = requestAnimationFrame(draw);
  };
  const wake = () => {
    if (!document.hidden && !done && !frame) frame = requestAnimationFrame(draw);
  };
  document.addEventListener('visibilitychange', wake);
  wake();
  return () => {
    done = true;
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    resized?.disconnect();
    document.removeEventListener('visibilitychange', wake);
  };
}

function drawParticles(g: CanvasRenderingContext2D, list: Piece[], t: number, w: number, h: number): void {
  const vmin = Math.min(w, h) / 100;
  for (const p of list) {
    const m = motionAt(p.motion, p.delay, t);
    if (m.alpha <= 0) continue;
    const [dx, dy] = polar(p.angle, p.distance, vmin);
    const x = p.fx * w + p.ox + dx * m.way;
    const y = p.fy * h + p.oy + dy * m.way;
    const side = (p.img.width / p.dpr) * m.scale;
    g.globalAlpha = m.alpha;
    g.drawImage(p.img, x - side / 2, y - side / 2, side, side);
  }
  g.globalAlpha = 1;
}
