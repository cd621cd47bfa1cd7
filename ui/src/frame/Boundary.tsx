// Keeps a failure while drawing to one piece of the page: the piece is left out (or shows its
// failure text), the error is logged, and everything around it goes on drawing. The piece is
// drawn again once its input changes (`input`: a route, a record), so coming back works
// without a reload.
import { Component, type ComponentChildren } from 'preact';
import { errorText } from '../util/format';

export interface BoundaryProps {
  /** Names the piece in the log line. */
  name: string;
  /** What the piece draws from (a value, or a list compared item by item): a new value draws it again after a failure. */
  input?: unknown;
  /** The log line's prefix; the default names the kind of piece. */
  prefix?: string;
  /** Drawn instead of the piece after a failure (nothing by default); `retry` draws it again. */
  fallback?: (retry: () => void) => ComponentChildren;
  children?: ComponentChildren;
}

interface BoundaryState {
  failed: boolean;
  input: unknown;
}

export const PIECE_FAILED = 'page piece failed:';

const same = (a: unknown, b: unknown) =>
  Object.is(a, b) || (Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((x, i) => Object.is(x, b[i])));

export class Boundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { failed: false, input: this.props.input };

  static getDerivedStateFromProps(props: BoundaryProps, state: BoundaryState): Partial<BoundaryState> | null {
    return same(props.input, state.input) ? null : { failed: false, input: props.input };
  }

  static getDerivedStateFromError(): Partial<BoundaryState> {
    return { failed: true };
  }

  componentDidCatch(e: unknown) {
    let text: string;
    try {
      text = errorText(e);
    } catch {
      text = 'an error without a text';
    }
    console.error(this.props.prefix ?? PIECE_FAILED, this.props.name, text);
    this.setState({ failed: true });
  }

  private retry = () => this.setState({ failed: false });

  render() {
    if (!this.state.failed) return this.props.children ?? null;
    return this.props.fallback ? this.props.fallback(this.retry) : null;
  }
}
