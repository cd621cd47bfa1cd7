// ModelViewer: an interactive 3D view of a game model on a WebGL canvas, shaded like the game
// (its HSL palette, whole-number lighting, flat and smooth faces, priorities, translucency and
// animated textures). It draws only when something changed, while it spins or a texture moves,
// and only while the canvas is on screen and the page visible.
import { decodeModel, type DecodedModel } from './description';
import { CORNER_FLOATS, camera, lightFor, prepareModel, rotationMatrix, textureOffset, type PreparedModel } from './geometry';
import { FRAGMENT_SHADER, VERTEX_SHADER } from './shaders';
import type { Picture } from './itemIcon';
import { pictureToPng, textureBitmap } from './pageIcons';

export interface ModelViewerOptions {
  /** Turn on its own (default true; never while the system asks for reduced motion). */
  spin?: boolean;
  /** Radians per second (default 0.35). */
  spinSpeed?: number;
  /** Starting yaw and pitch in degrees (defaults 0 and 8). */
  yaw?: number;
  pitch?: number;
  /** Default 1, kept within 0.5 to 4. */
  zoom?: number;
  /** Power applied to every colour channel (default 0.75). */
  brightness?: number;
  /** Drag, pinch, wheel and double-click (default true). */
  interactive?: boolean;
  /** Pinch and wheel zoom (default true). */
  zoomable?: boolean;
  /** Share of the view the model fills (default 0.9). */
  fill?: number;
  /** Default 2. */
  maxPixelRatio?: number;
  /** Draw back faces too; default: true for item models, false otherwise (characters are culled). */
  twoSided?: boolean;
  /** Called when the 3D context is lost: the viewer hides its canvas and stops drawing until the context comes back. */
  onContextLost?: () => void;
  /** Called when a lost context came back: the viewer has built its resources again, shows its canvas and draws. */
  onContextRestored?: () => void;
  /** Overrides the system's reduced-motion setting (tests, previews). */
  reducedMotion?: boolean;
  /** Milliseconds for texture animation (default: performance.now); tests freeze it. */
  clock?: () => number;
}

const DEFAULTS = {
  spin: true,
  spinSpeed: 0.35,
  yaw: 0,
  pitch: 8,
  zoom: 1,
  brightness: 0.75,
  interactive: true,
  zoomable: true,
  fill: 0.9,
  maxPixelRatio: 2,
};

const DEG = Math.PI / 180;
const PITCH_LIMIT = 60 * DEG;
const IDLE_BEFORE_SPIN_MS = 4000;
const ATLAS_CELL = 128;
const ATLAS_COLUMNS = 4;

export const TOOLTIP_ZOOMABLE = 'Drag to turn, scroll to zoom, double-click to reset';
export const TOOLTIP_FIXED = 'Drag to turn, double-click to reset';

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

interface TextureState {
  direction: number;
  speed: number;
  opaque: boolean;
  ready: boolean;
}

/** How a screen's canvas is made: its class, tooltip and accessible name (none: hidden from assistive technology). */
export interface ViewerCanvas {
  className?: string;
  title?: string;
  label?: string;
}

export class ModelViewer {
  private readonly gl: WebGLRenderingContext;
  private program!: WebGLProgram;
  private buffer!: WebGLBuffer;
  private atlasTex!: WebGLTexture;
  private atlas: HTMLCanvasElement | null = null;
  private readonly loc: Record<string, WebGLUniformLocation | null> = {};
  private readonly opts: typeof DEFAULTS & ModelViewerOptions;
  private model: DecodedModel | null = null;
  private prepared: PreparedModel | null = null;
  private textures: TextureState[] = [];
  private atlasRows = 1;
  private generation = 0;

  private yaw: number;
  private pitch: number;
  private zoom: number;
  private spinOn: boolean;
  private reduced: boolean;
  private lastInput = -Infinity;
  private pointers = new Map<number, { x: number; y: number }>();
  private lastFrame = 0;
  private raf = 0;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private dirty = true;
  private onScreen = true;
  private lost = false;
  private disposed = false;
  private readonly cleanups: (() => void)[] = [];
  private readonly clock: () => number;
  private readonly startMs: number;
  private settled: Promise<void> = Promise.resolve();

  /**
   * Fails with "WebGL is not available" when the canvas gives no 3D context (a canvas whose
   * context an earlier viewer gave up is such a canvas: each viewer needs a fresh one), and with
   * "shader: …" or "program: …" when the shaders do not build. With `ownsCanvas` the viewer
   * takes the canvas out of the page when it is disposed.
   */
  constructor(
    readonly canvas: HTMLCanvasElement,
    options: ModelViewerOptions = {},
    private readonly ownsCanvas = false,
  ) {
    const defined = Object.fromEntries(Object.entries(options).filter(([, v]) => v !== undefined));
    this.opts = { ...DEFAULTS, ...defined };
    const gl = canvas.getContext('webgl', { alpha: true, premultipliedAlpha: true, antialias: true }) as WebGLRenderingContext | null;
    if (!gl || gl.isContextLost()) throw new Error('WebGL is not available');
    this.gl = gl;
    this.build();

    this.clock = this.opts.clock ?? (() => performance.now());
    this.startMs = this.clock();
    this.yaw = this.opts.yaw * DEG;
    this.pitch = clamp(this.opts.pitch * DEG, -PITCH_LIMIT, PITCH_LIMIT);
    this.zoom = clamp(this.opts.zoom, 0.5, 4);
    this.spinOn = this.opts.spin;
    const media = typeof matchMedia === 'function' ? matchMedia('(prefers-reduced-motion: reduce)') : null;
    this.reduced = this.opts.reducedMotion ?? media?.matches ?? false;
    if (media && this.opts.reducedMotion === undefined) {
      const change = () => {
        this.reduced = media.matches;
        this.schedule();
      };
      media.addEventListener('change', change);
      this.cleanups.push(() => media.removeEventListener('change', change));
    }
    this.watch();
    if (this.opts.interactive) this.listen();
  }

  /** The program, the corner buffer and the texture atlas: made at the start and again when a lost context comes back. */
  private build(): void {
    const gl = this.gl;
    this.program = buildProgram(gl);
    for (const name of ['uRot', 'uCentre', 'uDistance', 'uProj', 'uLight', 'uK', 'uAmbient', 'uTex', 'uAtlas', 'uAtlasCells', 'uBrightness'])
      this.loc[name] = gl.getUniformLocation(this.program, name);
    this.buffer = gl.createBuffer()!;
    this.atlasTex = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, this.atlasTex);
    for (const [k, v] of [
      [gl.TEXTURE_MIN_FILTER, gl.NEAREST],
      [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
      [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE],
      [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE],
    ])
      gl.texParameteri(gl.TEXTURE_2D, k, v);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    if (this.prepared) {
      gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
      gl.bufferData(gl.ARRAY_BUFFER, this.prepared.corners, gl.STATIC_DRAW);
    }
    if (this.atlas && this.textures.some((t) => t.ready)) this.uploadAtlas();
  }

  /** Shows a model (a description, or one already decoded); fails with the decoder's sentence. */
  setModel(model: unknown): void {
    const m = isDecoded(model) ? model : decodeModel(model);
    this.model = m;
    this.prepared = prepareModel(m);
    if (!this.lost) {
      const gl = this.gl;
      gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
      gl.bufferData(gl.ARRAY_BUFFER, this.prepared.corners, gl.STATIC_DRAW);
    }
    this.loadTextures(m);
    this.invalidate();
  }

  /** Redraw on the next frame. */
  invalidate(): void {
    this.dirty = true;
    this.schedule();
  }

  setSpin(on: boolean): void {
    this.spinOn = on;
    this.schedule();
  }

  /** True while the viewer would turn on its own (spin asked, no reduced motion, idle). */
  get spinning(): boolean {
    return this.spinOn && !this.reduced && this.pointers.size === 0 && performance.now() - this.lastInput >= IDLE_BEFORE_SPIN_MS;
  }

  /** The current view: yaw and pitch in degrees, and zoom. */
  get view(): { yaw: number; pitch: number; zoom: number } {
    return { yaw: this.yaw / DEG, pitch: this.pitch / DEG, zoom: this.zoom };
  }

  /** A PNG picture of the model at that size and yaw (degrees), with the current pitch and zoom. */
  async snapshot(width: number, height: number, yawDegrees: number): Promise<Blob> {
    return pictureToPng(this.snapshotPixels(width, height, yawDegrees));
  }

  /** The snapshot's pixels (straight alpha, top row first). */
  snapshotPixels(width: number, height: number, yawDegrees: number): Picture {
    if (this.lost || this.disposed) throw new Error('The 3D view is gone.');
    const gl = this.gl;
    const fbo = gl.createFramebuffer();
    const colour = gl.createTexture();
    const depth = gl.createRenderbuffer();
    try {
      gl.bindTexture(gl.TEXTURE_2D, colour);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
      gl.bindRenderbuffer(gl.RENDERBUFFER, depth);
      gl.renderbufferStorage(gl.RENDERBUFFER, gl.DEPTH_COMPONENT16, width, height);
      gl.bindFramebuffer(gl.FRAMEBUFFER, fbo);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, colour, 0);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, depth);
      this.drawFrame(width, height, yawDegrees * DEG);
      const raw = new Uint8Array(width * height * 4);
      gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, raw);
      const data = new Uint8ClampedArray(width * height * 4);
      for (let y = 0; y < height; y++) {
        const from = (height - 1 - y) * width * 4;
        for (let x = 0; x < width * 4; x += 4) {
          const a = raw[from + x + 3];
          const d = y * width * 4 + x;
          if (a === 0) continue;
          data[d] = (raw[from + x] * 255) / a;
          data[d + 1] = (raw[from + x + 1] * 255) / a;
          data[d + 2] = (raw[from + x + 2] * 255) / a;
          data[d + 3] = a;
        }
      }
      return { width, height, data };
    } finally {
      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.deleteFramebuffer(fbo);
      gl.deleteTexture(colour);
      gl.deleteRenderbuffer(depth);
      gl.bindTexture(gl.TEXTURE_2D, this.atlasTex);
    }
  }

  /**
   * Releases the 3D resources and asks the context to be lost, so the GPU side goes at once; the
   * canvas can never draw again, and a canvas the viewer owns leaves the page with it.
   */
  dispose(): void {
    if (this.disposed) return;
    this.disposed = true;
    cancelAnimationFrame(this.raf);
    clearTimeout(this.idleTimer);
    for (const c of this.cleanups) c();
    this.generation++;
    this.atlas = null;
    const gl = this.gl;
    if (!this.lost) {
      gl.deleteBuffer(this.buffer);
      gl.deleteTexture(this.atlasTex);
      gl.deleteProgram(this.program);
      gl.getExtension('WEBGL_lose_context')?.loseContext();
    }
    if (this.ownsCanvas) this.canvas.remove();
  }

  // ---- Drawing ----

  private schedule(): void {
    if (this.raf || this.lost || this.disposed || !this.onScreen) return;
    if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return;
    if (this.dirty || this.spinning || this.animating()) this.raf = requestAnimationFrame((t) => this.frame(t));
    else this.waitToSpin();
  }

  /** After input the spin resumes once the idle time has passed: one timer, not a frame loop. */
  private waitToSpin(): void {
    clearTimeout(this.idleTimer);
    if (!this.spinOn || this.reduced || this.pointers.size > 0) return;
    const left = this.lastInput + IDLE_BEFORE_SPIN_MS - performance.now();
    if (left > 0) this.idleTimer = setTimeout(() => this.schedule(), left + 5);
  }

  private animating(): boolean {
    return this.textures.some((t) => t.ready && t.direction > 0 && t.speed > 0);
  }

  private frame(now: number): void {
    this.raf = 0;
    if (this.lost || this.disposed) return;
    const dt = this.lastFrame ? Math.min(0.1, (now - this.lastFrame) / 1000) : 0;
    this.lastFrame = now;
    const spinning = this.spinning;
    if (spinning) this.yaw += this.opts.spinSpeed * dt;
    const moving = spinning || this.animating();
    if (this.dirty || moving) {
      this.dirty = false;
      const ratio = Math.min(this.opts.maxPixelRatio, globalThis.devicePixelRatio || 1);
      const w = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
      const h = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
      if (this.canvas.width !== w || this.canvas.height !== h) {
        this.canvas.width = w;
        this.canvas.height = h;
      }
      this.drawFrame(w, h, this.yaw);
    }
    if (!moving) this.lastFrame = 0;
    this.schedule();
  }

  private drawFrame(width: number, height: number, yaw: number): void {
    const gl = this.gl;
    gl.viewport(0, 0, width, height);
    gl.clearColor(0, 0, 0, 0);
    gl.depthMask(true);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    const p = this.prepared;
    const m = this.model;
    if (!p || !m || p.faces === 0) return;
    const cam = camera(p.frame, width / height, this.opts.fill, this.zoom);
    const light = lightFor(m.lighting, this.opts.yaw * DEG, clamp(this.opts.pitch * DEG, -PITCH_LIMIT, PITCH_LIMIT));
    gl.useProgram(this.program);
    gl.uniformMatrix3fv(this.loc.uRot, false, rotationMatrix(yaw, this.pitch));
    gl.uniform3fv(this.loc.uCentre, p.frame.centre);
    gl.uniform1f(this.loc.uDistance, cam.distance);
    gl.uniformMatrix4fv(this.loc.uProj, false, cam.projection);
    gl.uniform3fv(this.loc.uLight, light.direction);
    gl.uniform2f(this.loc.uK, light.smooth, light.flat);
    gl.uniform1f(this.loc.uAmbient, light.ambient);
    gl.uniform1f(this.loc.uBrightness, this.opts.brightness);
    gl.uniform2f(this.loc.uAtlasCells, ATLAS_COLUMNS, this.atlasRows);
    const seconds = (this.clock() - this.startMs) / 1000;
    const tex = new Float32Array(64);
    this.textures.forEach((t, i) => {
      const [u, v] = textureOffset(t.direction, t.speed, seconds);
      tex.set([u, v, t.ready ? 1 : 0, t.opaque ? 1 : 0], i * 4);
    });
    gl.uniform4fv(this.loc.uTex, tex);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, this.atlasTex);
    gl.uniform1i(this.loc.uAtlas, 0);

    gl.bindBuffer(gl.ARRAY_BUFFER, this.buffer);
    const stride = CORNER_FLOATS * 4;
    let offset = 0;
    for (const [name, size] of [['aPos', 3], ['aNormal', 3], ['aHsla', 4], ['aPrioFlat', 2], ['aUvTex', 3]] as const) {
      const at = gl.getAttribLocation(this.program, name);
      gl.enableVertexAttribArray(at);
      gl.vertexAttribPointer(at, size, gl.FLOAT, false, stride, offset);
      offset += size * 4;
    }

    gl.enable(gl.DEPTH_TEST);
    gl.depthFunc(gl.LEQUAL);
    const twoSided = this.opts.twoSided ?? m.kind === 'item';
    if (twoSided) gl.disable(gl.CULL_FACE);
    else {
      gl.enable(gl.CULL_FACE);
      gl.frontFace(gl.CCW);
      gl.cullFace(gl.BACK);
    }
    gl.disable(gl.BLEND);
    if (p.opaqueFaces > 0) gl.drawArrays(gl.TRIANGLES, 0, p.opaqueFaces * 3);
    if (p.faces > p.opaqueFaces) {
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      gl.depthMask(false);
      gl.drawArrays(gl.TRIANGLES, p.opaqueFaces * 3, (p.faces - p.opaqueFaces) * 3);
      gl.depthMask(true);
      gl.disable(gl.BLEND);
    }
  }

  // ---- Textures ----

  /**
   * Each texture is checked by its PNG header (refused above the size limit) and decoded one at a
   * time into its 128x128 cell of a 2D atlas, which is kept so that a context that comes back
   * gets the same pixels without decoding again.
   */
  private loadTextures(m: DecodedModel): void {
    const generation = ++this.generation;
    this.textures = m.textures.map((t) => ({ direction: t.direction, speed: t.speed, opaque: t.opaque, ready: false }));
    this.atlasRows = Math.max(1, Math.ceil(m.textures.length / ATLAS_COLUMNS));
    this.atlas = null;
    this.settled = m.textures.length === 0 ? Promise.resolve() : this.drawTextures(m, generation).catch(() => undefined);
  }

  private async drawTextures(m: DecodedModel, generation: number): Promise<void> {
    const atlas = document.createElement('canvas');
    atlas.width = ATLAS_COLUMNS * ATLAS_CELL;
    atlas.height = this.atlasRows * ATLAS_CELL;
    const ctx = atlas.getContext('2d')!;
    ctx.imageSmoothingEnabled = false;
    this.atlas = atlas;
    for (let i = 0; i < m.textures.length; i++) {
      // A texture that is refused or does not decode leaves its cell empty; its faces keep their colours.
      const bitmap = await textureBitmap(m.textures[i].png);
      if (!bitmap) continue;
      if (generation !== this.generation) {
        bitmap.close();
        return;
      }
      ctx.drawImage(bitmap, (i % ATLAS_COLUMNS) * ATLAS_CELL, Math.floor(i / ATLAS_COLUMNS) * ATLAS_CELL, ATLAS_CELL, ATLAS_CELL);
      bitmap.close();
      this.textures[i].ready = true;
      if (!this.lost) this.uploadAtlas();
      this.invalidate();
    }
  }

  private uploadAtlas(): void {
    const gl = this.gl;
    gl.bindTexture(gl.TEXTURE_2D, this.atlasTex);
    gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, this.atlas!);
  }

  /** Settles once every texture of the current model has been drawn or left out (tests, turntables). */
  texturesSettled(): Promise<void> {
    return this.settled;
  }

  // ---- Visibility, size, context loss, input ----

  private watch(): void {
    const c = this.canvas;
    // Calling preventDefault asks the browser to give the context back when it can.
    const lost = (e: Event) => {
      e.preventDefault();
      if (this.disposed || this.lost) return;
      this.lost = true;
      cancelAnimationFrame(this.raf);
      this.raf = 0;
      c.hidden = true;
      this.opts.onContextLost?.();
    };
    const restored = () => {
      if (this.disposed || !this.lost) return;
      try {
        this.build();
      } catch (e) {
        console.warn('3D view not restored:', e instanceof Error ? e.message : String(e));
        return;
      }
      this.lost = false;
      c.hidden = false;
      this.opts.onContextRestored?.();
      this.invalidate();
    };
    c.addEventListener('webglcontextlost', lost);
    c.addEventListener('webglcontextrestored', restored);
    this.cleanups.push(() => {
      c.removeEventListener('webglcontextlost', lost);
      c.removeEventListener('webglcontextrestored', restored);
    });
    if (typeof document !== 'undefined') {
      const vis = () => this.schedule();
      document.addEventListener('visibilitychange', vis);
      this.cleanups.push(() => document.removeEventListener('visibilitychange', vis));
    }
    if (typeof IntersectionObserver === 'function') {
      const io = new IntersectionObserver((entries) => {
        this.onScreen = entries[entries.length - 1].isIntersecting;
        if (this.onScreen) this.invalidate();
      });
      io.observe(c);
      this.cleanups.push(() => io.disconnect());
    }
    if (typeof ResizeObserver === 'function') {
      const ro = new ResizeObserver(() => this.invalidate());
      ro.observe(c);
      this.cleanups.push(() => ro.disconnect());
    }
  }

  private listen(): void {
    const c = this.canvas;
    c.style.touchAction = 'none';
    const on = <K extends keyof HTMLElementEventMap>(type: K, fn: (e: HTMLElementEventMap[K]) => void, opts?: AddEventListenerOptions) => {
      c.addEventListener(type, fn, opts);
      this.cleanups.push(() => c.removeEventListener(type, fn, opts));
    };
    const touched = () => {
      this.lastInput = performance.now();
      this.invalidate();
    };
    on('pointerdown', (e) => {
      this.pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
      c.setPointerCapture?.(e.pointerId);
      touched();
    });
    on('pointermove', (e) => {
      const before = this.pointers.get(e.pointerId);
      if (!before) return;
      if (this.pointers.size === 1) {
        this.yaw += (e.clientX - before.x) * 0.01;
        this.pitch = clamp(this.pitch + (e.clientY - before.y) * 0.01, -PITCH_LIMIT, PITCH_LIMIT);
      } else if (this.pointers.size === 2 && this.opts.zoomable) {
        const other = [...this.pointers.entries()].find(([id]) => id !== e.pointerId)![1];
        const was = Math.hypot(before.x - other.x, before.y - other.y);
        const now = Math.hypot(e.clientX - other.x, e.clientY - other.y);
        if (was > 0 && now > 0) this.zoom = clamp(this.zoom * (now / was), 0.5, 4);
      }
      this.pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
      touched();
    });
    const up = (e: PointerEvent) => {
      if (!this.pointers.delete(e.pointerId)) return;
      touched();
    };
    on('pointerup', up);
    on('pointercancel', up);
    on(
      'wheel',
      (e) => {
        if (!this.opts.zoomable) {
          // Control with the wheel would zoom the whole page: blocked; a plain wheel scrolls it.
          if (e.ctrlKey) e.preventDefault();
          return;
        }
        e.preventDefault();
        this.zoom = clamp(this.zoom * Math.exp(-0.0015 * e.deltaY), 0.5, 4);
        touched();
      },
      { passive: false },
    );
    on('dblclick', () => {
      this.yaw = this.opts.yaw * DEG;
      this.pitch = clamp(this.opts.pitch * DEG, -PITCH_LIMIT, PITCH_LIMIT);
      this.zoom = clamp(this.opts.zoom, 0.5, 4);
      touched();
    });
  }
}

function isDecoded(m: unknown): m is DecodedModel {
  return !!m && typeof m === 'object' && (m as DecodedModel).positions instanceof Int16Array;
}

function buildProgram(gl: WebGLRenderingContext): WebGLProgram {
  const shader = (type: number, text: string) => {
    const s = gl.createShader(type)!;
    gl.shaderSource(s, text);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error('shader: ' + (gl.getShaderInfoLog(s) ?? ''));
    return s;
  };
  const program = gl.createProgram()!;
  gl.attachShader(program, shader(gl.VERTEX_SHADER, VERTEX_SHADER));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FRAGMENT_SHADER));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) throw new Error('program: ' + (gl.getProgramInfoLog(program) ?? ''));
  return program;
}

/**
 * For screens: a viewer showing `model` on a new canvas (made as `look` says) added to `slot`,
 * or null after logging "3D character unavailable:" / "3D model unavailable:" with the reason, so
 * the caller keeps its fallback picture. A context given up cannot draw again, so each viewer
 * gets its own canvas, and `dispose` takes it out of the slot.
 */
export function mountModelViewer(
  slot: HTMLElement,
  model: unknown,
  options: ModelViewerOptions = {},
  what: 'character' | 'model' = 'model',
  look: ViewerCanvas = {},
): ModelViewer | null {
  const canvas = document.createElement('canvas');
  if (look.className) canvas.className = look.className;
  if (look.title) canvas.title = look.title;
  if (look.label) {
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', look.label);
  } else canvas.setAttribute('aria-hidden', 'true');
  slot.appendChild(canvas);
  let viewer: ModelViewer | null = null;
  try {
    viewer = new ModelViewer(canvas, options, true);
    viewer.setModel(model);
    return viewer;
  } catch (e) {
    viewer?.dispose();
    canvas.remove();
    console.warn(`3D ${what} unavailable:`, e instanceof Error ? e.message : String(e));
    return null;
  }
}
