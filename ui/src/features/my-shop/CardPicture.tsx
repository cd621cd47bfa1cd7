// A shop card's picture: its cosmetic or own picture as a cover, a bundle's icon stack (up to
// three items), else the product's or the item's icon through the store's product picture.
import type { ShopCard } from '../../api/shopModel';
import { useState } from 'preact/hooks';
import { ProductPictureView } from '../../components/ProductPicture';
import { useFrame } from '../../frame/context';

const CARD_ICON = { width: 110, height: 96 };

/** A card's picture: its cosmetic or own picture as a cover, a bundle's icon stack, else the product's or item's icon. */
export function CardPicture({ card, onBundle, box = CARD_ICON }: { card: ShopCard; onBundle?: () => void; box?: { width: number; height: number } }) {
  const frame = useFrame();
  const [broken, setBroken] = useState<string | null>(null);
  const cover = card.cosmetic?.iconUrl ?? card.pictureUrl;
  if (cover && broken === cover) return <span class="picture-title">{card.title}</span>;
  if (cover) return <img class="card-cover" src={frame.serverUrl(cover)} alt={card.title} onError={() => setBroken(cover)} />;
  if (card.items.length > 0) {
    const stack = (
      <span class="icon-stack">
        {card.items.slice(0, 3).map((i, n) => (
          <span key={n} class={'stack-' + n}>
            <ItemIcon obj={i.obj} iconUrl={i.iconUrl} name={i.name} untitled />
          </span>
        ))}
      </span>
    );
    return onBundle ? (
      <button type="button" class="stack-button" aria-label={'Open ' + card.title} onClick={onBundle}>
        {stack}
      </button>
    ) : (
      stack
    );
  }
  if (card.product) return <ProductPictureView product={card.product} iconsOnly iconBox={box} />;
  if (card.obj !== null) return <ItemIcon obj={card.obj} iconUrl={null} name={card.title} box={box} />;
  return <span class="picture-title">{card.title}</span>;
}

/** An item's icon; `untitled` draws nothing while it has none (the bundle's stack, whose button names the bundle). */
export function ItemIcon(props: { obj: number | null; iconUrl: string | null; name: string; box?: { width: number; height: number }; untitled?: boolean }) {
  const { obj, iconUrl, name, box = { width: 48, height: 44 }, untitled } = props;
  return <ProductPictureView product={{ mediaUrl: null, iconUrl, objId: obj, renders: { item: null }, title: name }} iconsOnly iconBox={box} untitled={untitled} />;
}

