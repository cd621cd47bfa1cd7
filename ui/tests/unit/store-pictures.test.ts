// The product picture's choice: each source tried in its order and failing in turn, answers kept
// per object id and address and shared by concurrent askers; server render descriptions; the
// timing of render sets and the scale of icons.
import { describe, expect, test } from 'vitest';
import { frameDelay, pixelScale, ProductPictures, serverRenderPath, type PictureProduct, type PictureSources } from '../../src/components/productPictures';

type Source = 'coreIcon' | 'pageIcon' | 'turntable' | 'server' | 'coreItem';

/** Stand-in sources that answer, answer nothing or fail as told, and count what they are asked. */
function sources(failing: Partial<Record<Source, 'none' | 'throw'>> = {}, description = { status: 200, body: JSON.stringify({ frames: 3, frame_url: '/f/', info: { delays: [1, 2, 3] } }) }) {
  const asked: string[] = [];
  const outcome = async <T,>(name: Source, value: T): Promise<T | null> => {
    asked.push(name);
    await Promise.resolve();
    if (failing[name] === 'throw') throw new Error(name + ' failed');
    return failing[name] === 'none' ? null : value;
  };
  const s: PictureSources = {
    coreRender: (kind, id) => outcome(kind === 'icon' ? 'coreIcon' : 'coreItem', { frames: ['file:' + kind + id + '/00.png', 'x'], delays: null }),
    pageIcon: (id) => outcome('pageIcon', 'blob:icon' + id),
    turntable: (id) => outcome('turntable', { frames: ['blob:t' + id], delays: [2] }),
    get: async (path) => {
      asked.push('server:' + path);
      if (failing.server === 'throw') throw new Error('no answer');
      return failing.server === 'none' ? { status: 404, body: '{}' } : description;
    },
    serverUrl: (p) => (p.startsWith('http') ? p : 'http://game' + p),
  };
  return { s, asked };
}

const product = (p: Partial<PictureProduct> = {}): PictureProduct => ({ mediaUrl: null, iconUrl: null, objId: 7, renders: { item: '/launcher/v2/render/7/item.png' }, ...p });

describe('the picture order', () => {
  test('media, then the icon address, before anything is asked', async () => {
    const { s, asked } = sources();
    const pics = new ProductPictures(s);
    expect(await pics.choose(product({ mediaUrl: '/m', iconUrl: '/i' }))).toEqual({ kind: 'media', src: 'http://game/m' });
    expect(await pics.choose(product({ iconUrl: '/i' }))).toEqual({ kind: 'icon', src: 'http://game/i' });
    expect(asked).toEqual([]);
  });

  // Each source fails in turn (answering nothing, or throwing): the next one gives the picture.
  test.each<[string, Partial<Record<Source, 'none' | 'throw'>>, boolean, unknown, string[]]>([
    ['the core\'s icon render: its first frame', {}, false, { kind: 'icon', src: 'file:icon7/00.png' }, ['coreIcon']],
    ['no core icon: the page\'s own icon', { coreIcon: 'none' }, false, { kind: 'icon', src: 'blob:icon7' }, ['coreIcon', 'pageIcon']],
    ['a failing core icon: the page\'s own icon', { coreIcon: 'throw' }, false, { kind: 'icon', src: 'blob:icon7' }, ['coreIcon', 'pageIcon']],
    ['no icon, icons only: nothing more is asked', { coreIcon: 'none', pageIcon: 'throw' }, true, null, ['coreIcon', 'pageIcon']],
    ['no icon: the turntable', { coreIcon: 'none', pageIcon: 'none' }, false, { kind: 'renders', frames: ['blob:t7'], delays: [2] }, ['coreIcon', 'pageIcon', 'turntable']],
    ['no turntable: the server render with its description', { coreIcon: 'none', pageIcon: 'none', turntable: 'throw' }, false,
      { kind: 'renders', frames: ['http://game/f/0', 'http://game/f/1', 'http://game/f/2'], delays: [1, 2, 3] },
      ['coreIcon', 'pageIcon', 'turntable', 'server:/launcher/v2/render/7/item.json']],
    ['no description: the render picture itself', { coreIcon: 'none', pageIcon: 'none', turntable: 'none', server: 'throw' }, false,
      { kind: 'renders', frames: ['http://game/launcher/v2/render/7/item.png'], delays: null },
      ['coreIcon', 'pageIcon', 'turntable', 'server:/launcher/v2/render/7/item.json']],
  ])('%s', async (_name, failing, iconsOnly, picture, asked) => {
    const { s, asked: seen } = sources(failing);
    expect(await new ProductPictures(s).choose(product(), iconsOnly)).toEqual(picture);
    expect(seen).toEqual(asked);
  });

  test('without a server render: the core\'s item render, else nothing', async () => {
    const gone = { coreIcon: 'none', pageIcon: 'none', turntable: 'none' } as const;
    const { s, asked } = sources(gone);
    expect(await new ProductPictures(s).choose(product({ renders: { item: null } }))).toEqual({ kind: 'renders', frames: ['file:item7/00.png', 'x'], delays: null });
    expect(asked).toEqual(['coreIcon', 'pageIcon', 'turntable', 'coreItem']);
    const { s: s2 } = sources({ ...gone, coreItem: 'throw' });
    expect(await new ProductPictures(s2).choose(product({ renders: { item: null } }))).toBeNull();
  });

  test('without an object id: only the server render, else nothing', async () => {
    const { s, asked } = sources();
    const pics = new ProductPictures(s);
    expect(await pics.choose(product({ objId: null }), true)).toBeNull();
    expect(await pics.choose(product({ objId: null, renders: { item: null } }))).toBeNull();
    expect(asked).toEqual([]);
  });

  test('asked once per object id and address, concurrent askers share, failures stay no picture', async () => {
    const { s, asked } = sources({ coreIcon: 'throw', pageIcon: 'none', turntable: 'none' });
    const pics = new ProductPictures(s);
    const many = await Promise.all([pics.choose(product()), pics.choose(product()), pics.choose(product(), true)]);
    await pics.choose(product());
    expect(many[0]).toEqual(many[1]);
    expect(many[2]).toBeNull();
    expect(asked).toEqual(['coreIcon', 'pageIcon', 'turntable', 'server:/launcher/v2/render/7/item.json']);
  });
});

describe('server renders', () => {
  test.each([
    ['/launcher/v2/render/12/item.png', '/launcher/v2/render/12/item.png'],
    ['https://cdn.example/launcher/v2/render/12/worn.png?v=3', '/launcher/v2/render/12/worn.png'],
    ['/launcher/v2/render/12/item.png?v=3', '/launcher/v2/render/12/item.png'],
    ['/launcher/v2/render/x/item.png', null],
    ['/launcher/v2/render/12/item.gif', null],
    ['/other/launcher/v2/render/12/item.png', null],
  ])('%s is asked as %s', (address, path) => {
    expect(serverRenderPath(address)).toBe(path);
  });

  const described = async (address: string, body: unknown, status = 200) => {
    const { s } = sources({}, { status, body: typeof body === 'string' ? body : JSON.stringify(body) });
    return new ProductPictures(s).serverRender(address);
  };

  test('one frame, a missing frame address, another status or a broken answer: the picture itself', async () => {
    const single = { kind: 'renders', frames: ['http://game/launcher/v2/render/1/item.png'], delays: null };
    expect(await described('/launcher/v2/render/1/item.png', { frames: 1, frame_url: '/f/' })).toEqual(single);
    expect(await described('/launcher/v2/render/1/item.png', { frames: 4 })).toEqual(single);
    expect(await described('/launcher/v2/render/1/item.png', { frames: 4, frame_url: '/f/' }, 404)).toEqual(single);
    expect(await described('/launcher/v2/render/1/item.png', '<html>')).toEqual(single);
  });

  test('frame addresses: full ones stay, paths go to the render\'s own server', async () => {
    expect(await described('https://cdn.example/launcher/v2/render/1/item.png', { frames: 2, frame_url: '/f/' })).toEqual({
      kind: 'renders', frames: ['https://cdn.example/f/0', 'https://cdn.example/f/1'], delays: null,
    });
    expect(await described('/launcher/v2/render/1/item.png', { frames: 2, frame_url: 'https://x/f' })).toEqual({
      kind: 'renders', frames: ['https://x/f0', 'https://x/f1'], delays: null,
    });
  });
});

test('render sets: 100 ms to the first advance, then the delay × 20 ms, else 3 s shared out, at least 40 ms', () => {
  const set = { frames: ['a', 'b', 'c'], delays: [5, 1, 0] };
  expect(frameDelay(set, 0, true)).toBe(100);
  expect([0, 1, 2].map((i) => frameDelay(set, i, false))).toEqual([100, 20, 0]);
  expect(frameDelay({ frames: ['a', 'b'], delays: null }, 1, false)).toBe(1500);
  expect(frameDelay({ frames: new Array(100).fill('f'), delays: null }, 1, false)).toBe(40);
});

test('icons: the largest whole multiple that fits, at least 1', () => {
  expect(pixelScale({ width: 36, height: 32 }, { width: 150, height: 150 })).toBe(4);
  expect(pixelScale({ width: 72, height: 64 }, { width: 150, height: 150 })).toBe(2);
  expect(pixelScale({ width: 36, height: 32 }, { width: 240, height: 210 })).toBe(6);
  expect(pixelScale({ width: 300, height: 300 }, { width: 150, height: 150 })).toBe(1);
});
