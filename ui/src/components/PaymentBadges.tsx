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
        <svg class="padlock" width="10" height="12" viewBox="0 0 10 12" aria-hidden="true">
          <path d="M2 5V3.5a3 3 0 0 1 6 0V5" fill="none" stroke="currentColor" stroke-width="1.5" />
          <rect x="0.5" y="5" width="9" height="6.5" fill="currentColor" />
        </svg>
        {note}
      </div>
    </div>
  );
}
