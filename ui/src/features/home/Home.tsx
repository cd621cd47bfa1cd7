// The home screen's frame: the header with the world status, the wide content column (filled by
// the home content later) and the narrow column, which holds what it is given (the Play panel,
// handed in by the feature list, since one feature does not draw another's views).
import type { ComponentChildren } from 'preact';
import { Header } from '../../frame/Header';
import { WorldStatus } from '../../components/WorldStatus';

export function HomeScreen({ side }: { side?: ComponentChildren }) {
  return (
    <section class="screen" data-screen="home">
      <Header>
        <WorldStatus />
      </Header>
      <div class="home">
        <div class="home-content">
          <p class="muted">News, events and the store's picks arrive here soon.</p>
        </div>
        <aside class="home-side">{side}</aside>
      </div>
    </section>
  );
}
