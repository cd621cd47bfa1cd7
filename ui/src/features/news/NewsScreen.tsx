// The news screen: the list of the home content's news on the left, the shown article on the right.
import { NewsArticle, NewsRows } from '../../components/News';
import { shownNews } from '../../components/news';
import { useFrame, usePageState } from '../../frame/context';
import { Header } from '../../frame/Header';
import type { Screen } from '../../util/routes';
import './news.css';

export function NewsScreen({ screen }: { screen: Screen }) {
  const frame = useFrame();
  const s = usePageState();
  const items = s.home?.news ?? [];
  const id = screen.screen === 'news' ? screen.id : null;
  const item = shownNews(items, id);
  return (
    <section class="screen" data-screen="news">
      <Header>
        <h1>News</h1>
      </Header>
      <div class="news-screen">
        <aside class="news-screen-side frame-box">
          <h2>{frame.text('home.news_title')}</h2>
          <NewsRows items={items} current={item} empty={frame.text('home.news_empty')} onOpen={(r) => frame.navigate(r)} />
        </aside>
        <div class="news-screen-main frame-box">
          {item ? (
            <NewsArticle item={item} imageUrl={item.image_url ? frame.serverUrl(item.image_url) : null} />
          ) : (
            <p class="muted">{s.home ? 'No news yet.' : 'Loading...'}</p>
          )}
        </div>
      </div>
    </section>
  );
}
