import { EmptyState, LoadingLine, Notice, StatusChip } from '../../kit';
import { m } from './messages';
import { candidateLine, verdictTone, type Candidate, type DetectResult } from './tunnelsModel';

// The bastion finder's answer: notes as warnings, then one row per instance, best first. In the
// editor the rows pick a candidate.
export default function CandidateList({ loading, error, result, onPick, picked }: {
  loading: boolean;
  error: string;
  result: DetectResult | null;
  onPick?: (candidate: Candidate) => void;
  picked?: string;
}) {
  if (loading) return <LoadingLine label={m.readingInstances} />;
  if (error) return <Notice>{error}</Notice>;
  if (!result) return null;
  return (
    <div className="tunnels__candidates" aria-label={m.candidates}>
      {result.notes.map((note) => (
        <Notice key={note} tone="warning" live={false}>
          {note}
        </Notice>
      ))}
      {result.candidates.length === 0 ? (
        <EmptyState title={m.noOnline} description={m.noOnlineBody} />
      ) : (
        <ul className="tunnels__candidate-list">
          {result.candidates.map((c) => {
            const body = (
              <>
                <span className="tunnels__candidate-head">
                  <strong>{c.name || c.instanceId}</strong>
                  <StatusChip tone={verdictTone(c.verdict)}>{m.verdicts[c.verdict] ?? c.verdict}</StatusChip>
                </span>
                <span className="tunnels__candidate-line mono">{candidateLine(c)}</span>
                <span className="tunnels__candidate-reason">{c.reason}</span>
                {c.hints.length > 0 && (
                  <span className="tunnels__hints">
                    {c.hints.map((h) => (
                      <span key={h} className="tunnels__hint">
                        {h}
                      </span>
                    ))}
                  </span>
                )}
              </>
            );
            return (
              <li key={c.instanceId} data-instance={c.instanceId}>
                {onPick ? (
                  <button type="button" className="tunnels__candidate" aria-pressed={picked === c.instanceId} onClick={() => onPick(c)}>
                    {body}
                  </button>
                ) : (
                  <div className="tunnels__candidate">{body}</div>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}
