import { AlertTriangle } from 'lucide-react';
import { Component, type ReactNode } from 'react';
import { invoke } from '../bridge';
import { formatLogValue } from '../bridge/clientLog';
import { Button } from '../kit';
import { frameMessages as m } from './messages';

// One workspace's fault stays in that workspace: its area shows the error with "Reload", while the
// frame, the sidebar and the other workspaces go on. The fault goes to the application log.

interface Props {
  id: string;
  name: string;
  children?: ReactNode;
  /** Where the fault is written; the application log unless a test says otherwise. */
  report?: (message: string) => void;
}

interface State {
  error: Error | null;
  generation: number;
}

function reportToLog(message: string): void {
  invoke('log_client_event', { level: 'error', message }).catch(() => {});
}

export class WorkspaceBoundary extends Component<Props, State> {
  state: State = { error: null, generation: 0 };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown): void {
    (this.props.report ?? reportToLog)(`[workspace ${this.props.id}] ${formatLogValue(error)}`);
  }

  private readonly reload = () => this.setState((s) => ({ error: null, generation: s.generation + 1 }));

  render(): ReactNode {
    const { error, generation } = this.state;
    if (!error) return <WorkspaceKeyed key={generation}>{this.props.children}</WorkspaceKeyed>;
    return (
      <div className="workspace-error" role="alert" data-workspace-error={this.props.id}>
        <AlertTriangle className="workspace-error__icon" size={24} aria-hidden />
        <h2>{m.workspaceFailed(this.props.name)}</h2>
        <p>{m.workspaceFailedBody}</p>
        <pre className="workspace-error__message selectable">{error.message || String(error)}</pre>
        <Button variant="primary" onClick={this.reload}>
          {m.workspaceReload}
        </Button>
      </div>
    );
  }
}

/** A fresh mount of the workspace for every reload. */
function WorkspaceKeyed({ children }: { children?: ReactNode }) {
  return <>{children}</>;
}
