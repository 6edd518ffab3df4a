import { SplitPane } from '../../components/SplitPane';
import { useWorkspaceActive, type WorkspaceProps } from '../../frame/workspaceContext';
import { MessageDetails } from './MessageDetails';
import { QueueListPane } from './QueueListPane';
import { QueueView } from './QueueView';
import { useMessageFetch, type Fetch } from './useMessageFetch';
import { useSqsQueues } from './useSqsQueues';
import './sqs.css';

// The SQS workspace: the queues of the scope on the left (useSqsQueues: the list, its depths and
// the chosen queue's detail), the chosen queue in the middle with its peeks and receives
// (useMessageFetch), and an opened message beside it.

// The queue view's bars (the fetch controls, search and Clear) need this much before they wrap or cut.
const SQS_MAIN_MIN = 520;

export default function SqsWorkspace({ profile, region = '', leftCollapsed, onContextChange, open }: WorkspaceProps) {
  const active = useWorkspaceActive();
  const fetch = useMessageFetch(profile);
  const queues = useSqsQueues({ profile, region, active, onContextChange, open, fetch });
  const { selected, answeredRegion } = queues;
  const { openMessage, setOpenMessage } = fetch;

  const runFetch = (kind: Fetch) => {
    if (selected) void fetch.runFetch(kind, selected.url, answeredRegion);
  };

  return (
    <div className="workspace sqs" data-workspace="sqs">
      <SplitPane
        leftCollapsed={leftCollapsed}
        leftPaneId="sqs-queues"
        left={<QueueListPane profile={profile} queues={queues} />}
        rightPaneId="sqs-message"
        rightDefaultWidth={440}
        mainMin={SQS_MAIN_MIN}
        right={openMessage ? <MessageDetails key={openMessage.id} message={openMessage} onHide={() => setOpenMessage(null)} /> : undefined}
      >
        <div className="sqs__main">
          <QueueView queues={queues} fetch={fetch} onFetch={runFetch} />
        </div>
      </SplitPane>
    </div>
  );
}
