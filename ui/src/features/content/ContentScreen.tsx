// A free content page ("/page/<slug>") under the header with its title, and the home screen
// with the server's "home" page in place of its own layout when the server offers one.
import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { WorldStatus } from '../../components/WorldStatus';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import type { Screen } from '../../util/routes';
import { ContentActions } from './actions';
import { ContentRows } from './Blocks';
import { allBlocks, EMPTY_SLOT } from '../../api/contentModel';
import './content.css';

export function ContentScreen({ screen }: { screen: Screen }) {
  const frame = useFrame();
  const s = usePageState();
  const slug = 'slug' in screen ? screen.slug : '';
  const slot = s.pages[slug] ?? EMPTY_SLOT;
  useEffect(() => void frame.use(ContentActions).refresh(slug), [frame, slug]);
  const page = slot.page;
  const title = page ? page.title : page === null || slot.error ? 'Page' : '';
  let body;
  // A page without a single block reads as one that is not available.
  if (page && allBlocks(page).length > 0) body = <ContentRows rows={page.content.rows} />;
  else if (page === undefined && !slot.error) body = <p class="muted cp-note">Loading...</p>;
  else
    body = (
      <div class="cp-missing">
        <p>{slot.error ?? frame.text('page.missing')}</p>
        <button type="button" class="btn green" onClick={() => frame.navigate('/home')}>
          Back to Home
        </button>
      </div>
    );
  return (
    <section class="screen" data-screen="page" data-slug={slug}>
      <Header>
        <h1 class="page-title">{title}</h1>
      </Header>
      <div class="cp-page">{body}</div>
    </section>
  );
}

/** The home screen: the server's home page under the home header, else the built-in layout. */
export function ContentHome({ fallback }: { fallback: ComponentChildren }) {
  const frame = useFrame();
  const s = usePageState();
  useEffect(() => void frame.use(ContentActions).refreshHome(), [frame]);
  const page = s.pages.home?.page;
  if (!page) return <>{fallback}</>;
  return (
    <section class="screen" data-screen="home" data-home="page">
      <Header>
        <WorldStatus />
      </Header>
      <div class="cp-page">
        <ContentRows rows={page.content.rows} />
      </div>
    </section>
  );
}
