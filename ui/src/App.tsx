// The frame: title bar; then "Loading...", the sign-in screen, or the navigation beside the
// routed screen; dialog, toast and launcher-update overlay over everything.
import { usePageState } from './frame/context';
import { DialogView } from './frame/DialogView';
import { NavBar } from './frame/NavBar';
import { TitleBar } from './frame/TitleBar';
import { Toast } from './frame/Toast';
import { Placeholder } from './components/Placeholder';
import { SCREENS } from './features/index';
import { UpdateOverlay } from './features/launcher/UpdateOverlay';
import { PurchaseBanner } from './features/tokens/PurchaseBanner';
import { SignIn } from './features/sign-in/SignIn';
import { screenOf } from './util/routes';

function RoutedScreen() {
  const s = usePageState();
  const screen = screenOf(s.route);
  const View = SCREENS?.[screen.screen];
  return View ? <View screen={screen} /> : <Placeholder key={screen.screen} screen={screen} />;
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
