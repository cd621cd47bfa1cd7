// The frame: title bar; then "Loading...", the sign-in screen, or the navigation beside the
// routed screen; dialog, toast and launcher-update overlay over everything.
import type { ComponentChildren } from 'preact';
import { usePageState } from './frame/context';
import { DialogView } from './frame/DialogView';
import { NavBar } from './frame/NavBar';
import { TitleBar } from './frame/TitleBar';
import { Toast } from './frame/Toast';
import { Boundary } from './frame/Boundary';
import { Placeholder } from './components/Placeholder';
import { ScreenFailure } from './components/ScreenFailure';
import { SCREENS } from './features/index';
import { UpdateOverlay } from './features/launcher/UpdateOverlay';
import { PurchaseBanner } from './features/tokens/PurchaseBanner';
import { SignIn } from './features/sign-in/SignIn';
import { screenOf } from './util/routes';

export const SCREEN_FAILED = 'screen failed:';

/** The route's screen, inside a boundary that a new route resets. */
function RoutedScreen() {
  const s = usePageState();
  const screen = screenOf(s.route);
  const View = SCREENS?.[screen.screen];
  return (
    <Boundary name={screen.screen} input={s.route} prefix={SCREEN_FAILED} fallback={(retry) => <ScreenFailure screen={screen} retry={retry} />}>
      {View ? <View screen={screen} /> : <Placeholder key={screen.screen} screen={screen} />}
    </Boundary>
  );
}

/** A piece of the frame that leaves itself out when it fails, and tries again on the next route. */
function FramePiece({ name, children }: { name: string; children: ComponentChildren }) {
  const route = usePageState().route;
  return (
    <Boundary name={name} input={route}>
      {children}
    </Boundary>
  );
}

export function App() {
  const s = usePageState();
  let body;
  if (!s.booted) body = <div class="loading">Loading...</div>;
  else if (!s.session.signedIn)
    body = (
      <Boundary name="sign-in" input={s.route} prefix={SCREEN_FAILED} fallback={(retry) => <ScreenFailure retry={retry} />}>
        <SignIn />
      </Boundary>
    );
  else
    body = (
      <div class="signed-in">
        <FramePiece name="navigation">
          <NavBar />
        </FramePiece>
        <main class="main">
          <FramePiece name="purchase banner">
            <PurchaseBanner />
          </FramePiece>
          <RoutedScreen />
        </main>
      </div>
    );
  return (
    <div class="frame">
      <FramePiece name="title bar">
        <TitleBar />
      </FramePiece>
      <div class="frame-body">{body}</div>
      <FramePiece name="dialog">
        <DialogView />
      </FramePiece>
      <FramePiece name="toast">
        <Toast />
      </FramePiece>
      <FramePiece name="launcher update">
        <UpdateOverlay />
      </FramePiece>
    </div>
  );
}
