// What a screen shows when it failed while drawing: its title and a failure text with "Try
// again"; the navigation and every other screen go on working.
import { Boundary } from '../frame/Boundary';
import { Header } from '../frame/Header';
import type { Screen } from '../util/routes';
import { TITLES } from './Placeholder';

export const SCREEN_FAILED_TEXT = 'This screen could not be shown.';

/** The failure in a screen's place; without a screen (signed out), the text alone. */
export function ScreenFailure({ screen, retry }: { screen?: Screen; retry: () => void }) {
  return (
    <section class="screen" data-screen={screen?.screen ?? 'sign-in'} data-failed="">
      {screen && (
        // When the header itself fails, the title stands alone.
        <Boundary name="header of a failed screen" fallback={() => (
            <header class="header">
              <div class="header-title">
                <h1 class="page-title">{TITLES[screen.screen]}</h1>
              </div>
            </header>
          )}
        >
          <Header>
            <h1 class="page-title">{TITLES[screen.screen]}</h1>
          </Header>
        </Boundary>
      )}
      <div class="placeholder" role="alert">
        <p class="error">{SCREEN_FAILED_TEXT}</p>
        <button type="button" class="btn small stone" onClick={retry}>
          Try again
        </button>
      </div>
    </section>
  );
}
