// The interface texts: the server's strings first, then the built-in table.

export const BUILTIN_STRINGS: Record<string, string> = {
  'signin.title': 'Welcome to Tarn Wick',
  'signin.button': 'Sign in with Discord',
  'play.button': 'Play Now',
  'play.browser': 'Play in browser',
  'play.download': 'Download the launcher',
  'play.web_line': 'Or get the desktop launcher for the full client.',
  'play.web_started': 'The game opened in a new tab.',
  'play.up_to_date': 'Client up to date · v{version}',
  'play.install': 'Play installs the client (v{version})',
  'play.update': 'Update v{version} installs when you press Play',
  'play.server_down': 'Server updating, back shortly',
  'tokens.checkout_note': 'Secure checkout by Stripe',
  'store.note': 'Pay with tokens. Items arrive in game at once, or in your claim box when you next log in.',
  'store.buy_tokens': 'Buy tokens',
  'store.empty': 'Nothing here',
  'home.featured_title': 'Featured in the store',
  'home.view_store': 'View store',
  'home.news_title': 'Latest updates',
  'home.news_empty': 'No news yet.',
  'home.no_character': 'You make your character in game, in the lobby after Play Now.',
  'market.note':
    'Buying and selling happen in game at the Trading Post. This list shows what is on offer right now.',
  'market.empty': 'No open offers right now.',
  'page.missing': 'This page is not available right now.',
};

/** Fills each {name} with the given value; a name without a value becomes empty. */
export function fill(text: string, values: Record<string, string | number | null | undefined> = {}): string {
  return text.replace(/\{([^{}]*)\}/g, (_, name: string) => {
    const v = values[name];
    return v === null || v === undefined ? '' : String(v);
  });
}

export function lookupText(
  strings: Record<string, string> | null | undefined,
  key: string,
  values?: Record<string, string | number | null | undefined>,
): string {
  const server = strings?.[key];
  const text = typeof server === 'string' ? server : BUILTIN_STRINGS[key];
  return text === undefined ? '' : fill(text, values);
}
