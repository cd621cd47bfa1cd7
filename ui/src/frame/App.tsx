// The frame: title bar; then "Loading...", the sign-in screen, or the navigation beside the
// routed screen; dialog, toast and launcher-update overlay over everything.
import { usePageState } from './context';
import { DialogView, NavBar, TitleBar, Toast, UpdateOverlay } from './parts';
import { SignIn } from '../screens/SignIn';
import { RoutedScreen } from '../screens/routed';

function PurchaseBanner() {
  const s = usePageState();
  if (!s.purchase || !s.route.startsWith('/store')) return null;
  return (
    <div class={'purchase-banner tone-' + s.purchase.tone} role="status">
      {s.purchase.text}
    </div>
  );
}

export function App() {
  const s = usePageState();
  let body;
  if (!s.booted) body = <div class="loading">Loading...</div>;
  else if (!s.session.signedIn) body = <SignIn />;
  else
    body = (
      <div class="signed-in">
        <NavBar />
        <main class="main">
          <PurchaseBanner />
          <RoutedScreen />
        </main>
      </div>
    );
  return (
    <div class="frame">
      <TitleBar />
      <div class="frame-body">{body}</div>
      <DialogView />
      <Toast />
      <UpdateOverlay />
    </div>
  );
}
