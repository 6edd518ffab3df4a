import { Boxes, Database, HardDrive, MemoryStick, Network, Plug, Router, Scale, Server, Ship, Trash2, Waypoints, Zap, type LucideIcon } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import { formatBytes, formatCount } from '../../lib/format';
import { flowTriples, topServices, usageByInterface, type AddressClass, type Classifier, type Conversation, type ConversationRow, type NetworkInterface } from './flowModel';
import { groupClasses, interfaceRows, opensDetails } from './flowMap';
import { m } from './messages';

// The overview's lists: the largest paths, the top services and each interface's own traffic.

const KIND_ICONS: Record<string, LucideIcon> = {
  'ecs-task': Boxes, rds: Database, lambda: Zap, 'nat-gateway': Router, 'load-balancer': Scale, 'vpc-endpoint': Plug,
  elasticache: MemoryStick, efs: HardDrive, 'eks-node': Ship, 'transit-gateway': Waypoints, ec2: Server,
};

export function KindIcon({ kind }: { kind?: string }) {
  const Icon = (kind && KIND_ICONS[kind]) || Network;
  return <Icon size={13} aria-hidden className="vpc__kind-icon" />;
}

/** One row of a bar list; a button when it opens something. */
export function BarRow({ label, detail, value, share, onOpen, title, danger }: { label: ReactNode; detail?: string; value: string; share: number; onOpen?: () => void; title?: string; danger?: boolean }) {
  const body = (
    <>
      <span className="vpc__bar-label">{label}</span>
      {detail && <span className="vpc__muted">{detail}</span>}
      <span className="vpc__bar-value">{value}</span>
      <span className="vpc__bar-track" aria-hidden>
        <span className={danger ? 'vpc__bar-fill vpc__bar-fill--danger' : 'vpc__bar-fill'} style={{ width: `${Math.max(1, Math.round(share * 100))}%` }} />
      </span>
    </>
  );
  return (
    <li>
      {onOpen ? (
        <button type="button" className="vpc__bar-row vpc__bar-row--open" onClick={onOpen} title={title}>
          {body}
        </button>
      ) : (
        <div className="vpc__bar-row" title={title}>
          {body}
        </div>
      )}
    </li>
  );
}

export function TopLists({ conversations, classify, onResource }: { conversations: Conversation[]; classify: Classifier; onResource: (r: AddressClass) => void }) {
  const paths = useMemo(() => flowTriples(conversations, classify).shown.slice(0, 8), [conversations, classify]);
  const classes = useMemo(() => groupClasses(conversations, classify), [conversations, classify]);
  const services = useMemo(() => topServices(conversations), [conversations]);
  const largestPath = paths[0]?.bytes ?? 0;
  const largestService = services[0]?.bytes ?? 0;
  return (
    <div className="vpc__lists">
      <section className="vpc__section" aria-label={m.topConversations}>
        <h3>{m.topConversations}</h3>
        <p className="vpc__muted vpc__section-note">{m.topConversationsNote}</p>
        {paths.length === 0 ? (
          <p className="vpc__muted">{m.noAcceptedShort}</p>
        ) : (
          <ul className="vpc__bars">
            {paths.map((t) => {
              const source = classes.get(t.source);
              return (
                <BarRow
                  key={`${t.source}|${t.service}|${t.target}`}
                  label={`${t.sourceLabel} → ${t.targetLabel}`}
                  detail={t.service}
                  value={formatBytes(t.bytes)}
                  share={largestPath ? t.bytes / largestPath : 0}
                  onOpen={opensDetails(source) ? () => onResource(source) : undefined}
                />
              );
            })}
          </ul>
        )}
      </section>
      <section className="vpc__section" aria-label={m.topServices}>
        <h3>{m.topServices}</h3>
        <p className="vpc__muted vpc__section-note">{m.topServicesNote}</p>
        {services.length === 0 ? (
          <p className="vpc__muted">{m.noAcceptedShort}</p>
        ) : (
          <ul className="vpc__bars">
            {services.map((s) => (
              <BarRow key={`${s.label}|${s.detail}`} label={s.label} detail={s.detail} value={formatBytes(s.bytes)} share={largestService ? s.bytes / largestService : 0} />
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

export function InterfaceTable({ rows, interfaces, classify, truncated, onResource }: {
  rows: ConversationRow[];
  interfaces: NetworkInterface[];
  classify: Classifier;
  truncated: boolean;
  onResource: (r: AddressClass) => void;
}) {
  const shown = useMemo(() => interfaceRows(usageByInterface(rows), interfaces, classify), [rows, interfaces, classify]);
  return (
    <section className="vpc__section" aria-label={m.byInterface}>
      <h3>{m.byInterface}</h3>
      <p className="vpc__muted vpc__section-note">{m.byInterfaceNote}</p>
      {shown.length === 0 ? (
        <p className="vpc__muted">{m.noInterfaces}</p>
      ) : (
        <table className="vpc__table vpc__interfaces">
          <thead>
            <tr>
              <th>{m.resource}</th>
              <th>{m.interfaceColumn}</th>
              <th className="vpc__traffic-head">{m.traffic}</th>
              <th>{m.records}</th>
              <th>{m.rejected}</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((r) => {
              const resource = r.resource;
              return (
                <tr key={r.id}>
                  <td>
                    {!r.known ? (
                      <span className="vpc__resource vpc__muted" title={m.deletedInterfaceTip}>
                        <Trash2 size={13} aria-hidden className="vpc__kind-icon" />
                        {m.deletedInterface}
                      </span>
                    ) : resource ? (
                      <button type="button" className="vpc__resource vpc__link" onClick={() => onResource(resource)}>
                        <KindIcon kind={r.known.resourceKind} />
                        {r.known.resourceLabel}
                      </button>
                    ) : (
                      <span className="vpc__resource">
                        <KindIcon kind={r.known.resourceKind} />
                        {r.known.resourceLabel}
                      </span>
                    )}
                  </td>
                  <td className="vpc__mono">{r.id}</td>
                  <td>
                    <span className="vpc__traffic">
                      <span className="vpc__bar-track" aria-hidden>
                        <span className="vpc__bar-fill" style={{ width: `${Math.max(1, Math.round(r.share * 100))}%` }} />
                      </span>
                      {formatBytes(r.bytes)}
                    </span>
                  </td>
                  <td>{formatCount(r.flows)}</td>
                  <td className={r.rejected ? 'tone-danger' : undefined}>{formatCount(r.rejected)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
      {truncated && <p className="vpc__muted">{m.truncatedConversations}</p>}
    </section>
  );
}

