import { useMemo } from 'react';
import { StatusChip } from '../../kit';
import { formatCount } from '../../lib/format';
import { portLabel, probedPorts, type Classifier, type RejectedGroup } from './flowModel';
import { m } from './messages';
import { BarRow } from './TrafficLists';

// The "Blocked traffic" tab: what security rules refused, the ports most probed and each group of
// refused connections.

const SHOWN_GROUPS = 100;

export function BlockedTraffic({ groups, classify, acceptedOnly }: { groups: RejectedGroup[]; classify: Classifier; acceptedOnly: boolean }) {
  const ports = useMemo(() => probedPorts(groups), [groups]);
  const flows = groups.reduce((s, g) => s + g.flows, 0);
  const sources = new Set(groups.filter((g) => g.internet).map((g) => g.source)).size;
  const largest = ports[0]?.flows ?? 0;
  if (groups.length === 0) {
    return (
      <section className="vpc__section" aria-label={m.tabs.blocked}>
        <p className="vpc__muted">{m.noRejected(acceptedOnly)}</p>
      </section>
    );
  }
  return (
    <div className="vpc__blocked">
      <p className="vpc__blocked-summary">{m.blockedSummary(formatCount(flows), sources)}</p>
      <section className="vpc__section" aria-label={m.probedPorts}>
        <h3>{m.probedPorts}</h3>
        <p className="vpc__muted vpc__section-note">{m.probedPortsNote}</p>
        <ul className="vpc__bars">
          {ports.map((p) => (
            <BarRow key={`${p.protocol}|${p.port}`} label={p.label} detail={p.scanned ? m.commonlyScanned : undefined} value={formatCount(p.flows)} share={largest ? p.flows / largest : 0} danger />
          ))}
        </ul>
      </section>
      <section className="vpc__section" aria-label={m.blockedTitle}>
        <h3>{m.blockedTitle}</h3>
        <p className="vpc__muted vpc__section-note">{m.blockedNote}</p>
        <table className="vpc__table">
          <thead>
            <tr>
              <th>{m.source}</th>
              <th>{m.target}</th>
              <th>{m.service}</th>
              <th>{m.attempts}</th>
              <th>{m.packets}</th>
            </tr>
          </thead>
          <tbody>
            {groups.slice(0, SHOWN_GROUPS).map((g) => (
              <tr key={`${g.source}-${g.target}-${g.port}-${g.protocol}`}>
                <td>
                  <span className="vpc__resource">
                    <span className="vpc__mono">{g.source}</span>
                    <StatusChip tone={g.internet ? 'warning' : 'neutral'}>{g.internet ? m.internetChip : classify(g.source).label}</StatusChip>
                  </span>
                </td>
                <td>{g.targetLabel}</td>
                <td>{portLabel(g.port, g.protocol)}</td>
                <td>{formatCount(g.flows)}</td>
                <td>{formatCount(g.packets)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </section>
    </div>
  );
}
