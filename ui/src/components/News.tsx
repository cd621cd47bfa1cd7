// The news list and one article, for the news screen and content pages. Titles and bodies
// from the server are text, never markup.
import type { NewsItem } from '../api/homeModel';
import { shortDate } from '../util/format';
import { longDate, newsAddress } from './news';
import { encodePart } from '../util/wellFormed';

export function NewsRows(props: { items: NewsItem[]; current: NewsItem | null; empty: string; onOpen: (route: string) => void }) {
  const { items, current, empty, onOpen } = props;
  if (items.length === 0) return <p class="muted">{empty}</p>;
  return (
    <ul class="news-rows">
      {items.map((n) => {
        const address = newsAddress(n);
        const isCurrent = n === current;
        return (
          <li key={address}>
            <a
              class={'news-row' + (isCurrent ? ' current' : '')}
              href={'#/news/' + encodePart(address)}
              aria-current={isCurrent ? 'page' : undefined}
              onClick={(e) => {
                e.preventDefault();
                onOpen('/news/' + encodePart(address));
              }}
            >
              <span class="news-row-title">{n.title}</span>
              <span class="news-row-date">{shortDate(n.timestamp)}</span>
            </a>
          </li>
        );
      })}
    </ul>
  );
}

export function NewsArticle({ item, imageUrl }: { item: NewsItem; imageUrl: string | null }) {
  const date = longDate(item.timestamp);
  return (
    <article class="news-article">
      {imageUrl && <img key={imageUrl} class="news-picture" src={imageUrl} alt="" onError={(e) => ((e.currentTarget as HTMLImageElement).hidden = true)} />}
      <h2 class="news-title">{item.title}</h2>
      <p class="news-meta">
        {date}
        {item.author ? ' · ' + item.author : ''}
      </p>
      <div class="news-body selectable">{item.body}</div>
    </article>
  );
}
