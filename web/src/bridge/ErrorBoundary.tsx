import { Component, type ReactNode } from 'react';
import { AlertTriangle } from 'lucide-react';
import { bootMessages } from './messages';

/** A rejection the pages raise on purpose when they abandon work; never an application error. */
export function isCanceled(reason: unknown): boolean {
  return reason instanceof Error && reason.name === 'Canceled' && reason.message === 'Canceled';
}

function asError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string') return new Error(reason);
  try {
    return new Error(JSON.stringify(reason) ?? String(reason));
  } catch {
    return new Error(String(reason));
  }
}

interface Props {
  children?: ReactNode;
  target?: Window;
}

interface State {
  error: Error | null;
}

/** Wraps the whole page; listens to the window for errors and unhandled rejections. */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  private readonly onError = (event: ErrorEvent) => {
    const error = event.error ?? new Error(event.message);
    console.error(bootMessages.consoleUncaught, error);
    this.setState({ error: asError(error) });
  };

  private readonly onRejection = (event: PromiseRejectionEvent) => {
    if (isCanceled(event.reason)) {
      event.preventDefault();
      return;
    }
    console.error(bootMessages.consoleUnhandled, event.reason);
    this.setState({ error: asError(event.reason) });
  };

  static getDerivedStateFromError(error: unknown): State {
    return { error: asError(error) };
  }

  componentDidMount(): void {
    const target = this.props.target ?? window;
    target.addEventListener('error', this.onError);
    target.addEventListener('unhandledrejection', this.onRejection);
  }

  componentWillUnmount(): void {
    const target = this.props.target ?? window;
    target.removeEventListener('error', this.onError);
    target.removeEventListener('unhandledrejection', this.onRejection);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children ?? null;
    return (
      <div className="app-error" role="alert">
        <div className="app-error__panel">
          <AlertTriangle className="app-error__icon" size={28} aria-hidden />
          <h1>{bootMessages.errorHeading}</h1>
          <p>{bootMessages.errorBody}</p>
          <pre className="app-error__message selectable">{error.message || bootMessages.unknownError}</pre>
          <button type="button" className="btn btn--primary btn--md" onClick={() => window.location.reload()}>
            {bootMessages.reload}
          </button>
        </div>
      </div>
    );
  }
}
