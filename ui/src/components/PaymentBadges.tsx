// "Ways to pay" under checkout buttons: a small badge per card scheme and a padlock with a note.
export const PAYMENT_METHODS = ['iDEAL (Wero)', 'Visa', 'Mastercard', 'Apple Pay', 'Google Pay', 'Bancontact', 'American Express', 'EPS', 'BLIK', 'Link'];

export function PaymentBadges({ note = 'Secure checkout by Stripe' }: { note?: string }) {
  return (
    <div class="pay-badges">
      <ul class="pay-list" aria-label="Ways to pay">
        {PAYMENT_METHODS.map((m) => (
          <li key={m} class="pay-badge">
            {m}
          </li>
        ))}
      </ul>
      <div class="pay-note muted small">
        <span class="padlock" aria-hidden="true">
          🔒
        </span>
        {note}
      </div>
    </div>
  );
}
