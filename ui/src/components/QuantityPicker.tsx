// "Quantity:" with the listed amounts up to the maximum and "X" for an amount of one's own.
import { formatNumber } from '../util/format';
import { choicesUpTo, openOwn, pickChoice, quantityLines, typeOwn, type QuantityState } from './quantity';

/** `choices` replaces the listed amounts, `sumText` the yellow sum (bonds are priced in money). */
export function QuantityPicker(props: {
  max: number;
  price: number;
  balance: number | null;
  value: QuantityState;
  onChange: (s: QuantityState) => void;
  choices?: number[];
  sumText?: (quantity: number) => string;
}) {
  const { max, price, balance, value, onChange, choices, sumText } = props;
  const lines = quantityLines(value, max, price, balance, formatNumber).map((l, i) =>
    i === 0 && l.tone === 'yellow' && sumText && value.quantity !== null ? { ...l, text: sumText(value.quantity) } : l,
  );
  return (
    <div class="quantity">
      <div class="quantity-row">
        <span class="orange">Quantity:</span>
        {choicesUpTo(max, choices).map((c) => (
          <button key={c} type="button" class={'btn small stone' + (!value.own && value.quantity === c ? ' on' : '')} aria-pressed={!value.own && value.quantity === c} onClick={() => onChange(pickChoice(c))}>
            {c}
          </button>
        ))}
        <button type="button" class={'btn small stone' + (value.own ? ' on' : '')} aria-pressed={value.own} aria-label="Own amount" onClick={() => onChange(openOwn(value, max, choices))}>
          X
        </button>
      </div>
      {value.own && (
        <label class="quantity-own">
          <span>Enter amount:</span>
          <input
            class="field"
            type="text"
            inputMode="numeric"
            placeholder="*"
            value={value.text}
            onInput={(e) => {
              const next = typeOwn((e.target as HTMLInputElement).value, max);
              (e.target as HTMLInputElement).value = next.text;
              onChange(next);
            }}
          />
        </label>
      )}
      {lines.map((l) => (
        <div key={l.text} class={l.tone === 'red' ? 'error' : 'yellow'}>
          {l.text}
        </div>
      ))}
    </div>
  );
}
