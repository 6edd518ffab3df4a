import { Button, Notice } from '../../kit';
import { formatBytes } from '../../lib/format';
import { serviceName, type AddressClass, type Classifier, type Conversation, type NetworkInterface } from './flowModel';
import { m } from './messages';
import { destinationWord, type FlowLog } from './vpcModel';

// The right pane: the chosen flow log's configuration, or the resource picked in the analysis.

export function FlowLogDetails({ log, onHide }: { log: FlowLog; onHide: () => void }) {
  return (
    <aside className="vpc__details" aria-label={m.flowLog}>
      <div className="vpc__details-head">
        <strong>{m.flowLog}</strong>
        <Button variant="ghost" onClick={onHide}>
          {m.hideDetails}
        </Button>
      </div>
      <h4>{m.configuration}</h4>
      <dl className="vpc__facts">
        <dt>{m.flowLog}</dt>
        <dd>{log.id}</dd>
        <dt>{m.attachedTo}</dt>
        <dd title={log.resourceId}>{m.scopes[log.scope] ?? log.scope}</dd>
        <dt>{m.destination}</dt>
        <dd>{destinationWord(log.destinationType)}</dd>
        <dt>{m.records}</dt>
        <dd>{m.recordKinds[log.trafficType] ?? log.trafficType}</dd>
        {log.maxAggregationSeconds !== null && (
          <>
            <dt>{m.aggregation}</dt>
            <dd>{Math.round(log.maxAggregationSeconds / 60)} min</dd>
          </>
        )}
        <dt>{m.delivery}</dt>
        <dd>{log.deliverStatus ?? log.status ?? '—'}</dd>
        {log.logGroupName && (
          <>
            <dt>{m.logGroup}</dt>
            <dd>{log.logGroupName}</dd>
          </>
        )}
        {log.storedBytes !== null && (
          <>
            <dt>{m.stored}</dt>
            <dd>
              {formatBytes(log.storedBytes)}
              {log.retentionDays ? m.retention(log.retentionDays) : ''}
            </dd>
          </>
        )}
      </dl>
      {log.deliverError && <Notice tone="warning">{log.deliverError}</Notice>}
      <h4>{m.recordFormat}</h4>
      <div className="vpc__chips">
        {log.fields.map((f, i) => (
          <span key={`${f}-${i}`} className="vpc__field-chip">
            {f}
          </span>
        ))}
      </div>
      <h4>{m.howToRead}</h4>
      <dl className="vpc__read">
        <dt>A record</dt>
        <dd>One line per network interface per connection (source, destination, port, protocol), summarised over a short window. It counts bytes and packets, never content.</dd>
        <dt>ACCEPT / REJECT</dt>
        <dd>Whether security groups and network ACLs allowed the traffic. Rejected traffic from the internet is usually port scanning.</dd>
        <dt>Both ends</dt>
        <dd>Traffic between two interfaces in this VPC is recorded at each end. Calderix counts it once.</dd>
        <dt>Responses</dt>
        <dd>Replies use a random high port. Calderix folds them into the request they answer, so a conversation shows its service port.</dd>
      </dl>
    </aside>
  );
}

export function ResourceDetails({ resource, interfaces, conversations, classify, onBack }: {
  resource: AddressClass;
  interfaces: NetworkInterface[];
  conversations: Conversation[];
  classify: Classifier;
  onBack: () => void;
}) {
  const mine = interfaces.filter((i) => [...i.privateIps, ...i.publicIps].some((a) => classify(a).group === resource.group));
  const addresses = new Set(mine.flatMap((i) => [...i.privateIps, ...i.publicIps]));
  const partners = (incoming: boolean) => {
    const by = new Map<string, { label: string; bytes: number; services: string[] }>();
    for (const c of conversations) {
      if (c.action !== 'ACCEPT') continue;
      const ours = incoming ? c.dst : c.src;
      const theirs = incoming ? c.src : c.dst;
      if (!addresses.has(ours)) continue;
      const k = classify(theirs);
      let p = by.get(k.group);
      if (!p) {
        p = { label: k.label, bytes: 0, services: [] };
        by.set(k.group, p);
      }
      p.bytes += c.bytes + c.responseBytes;
      const service = serviceName(c.port, c.protocol);
      if (!p.services.includes(service)) p.services.push(service);
    }
    return [...by.values()].sort((a, b) => b.bytes - a.bytes).slice(0, 6);
  };
  const first = mine[0];
  const head = `${mine.length} network ${mine.length === 1 ? 'interface' : 'interfaces'}${first?.interfaceType ? ` · ${first.interfaceType.replace(/_/g, ' ')}` : ''}${first?.requesterManaged ? ' · managed by AWS' : ''}`;
  const list = (title: string, items: ReturnType<typeof partners>) => (
    <>
      <h4>{title}</h4>
      {items.length === 0 ? (
        <p className="vpc__muted">None in this range.</p>
      ) : (
        <ul className="vpc__partners">
          {items.map((p) => (
            <li key={p.label}>
              <span>{p.label}</span> <span className="vpc__muted">{p.services.slice(0, 2).join(', ')}</span> <span>{formatBytes(p.bytes)}</span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
  return (
    <aside className="vpc__details" aria-label={resource.label}>
      <div className="vpc__details-head">
        <strong>{resource.label}</strong>
        <Button variant="ghost" onClick={onBack}>
          {m.flowLog}
        </Button>
      </div>
      <div className="vpc__muted">{head}</div>
      {list('Receives traffic from', partners(true))}
      {list('Sends traffic to', partners(false))}
      {mine.slice(0, 6).map((i) => (
        <dl key={i.id} className="vpc__facts vpc__interface" aria-label={i.id}>
          <dt>Interface</dt>
          <dd>{i.id}</dd>
          <dt>Private IP</dt>
          <dd>{i.privateIps.join(', ')}</dd>
          <dt>Public IP</dt>
          <dd>{i.publicIps.length ? i.publicIps.join(', ') : 'None'}</dd>
          <dt>Subnet</dt>
          <dd>{i.subnetId ?? '—'}</dd>
          <dt>Zone</dt>
          <dd>{i.availabilityZone ?? '—'}</dd>
          <dt>Security groups</dt>
          <dd>{(i.securityGroups ?? []).join(', ') || '—'}</dd>
          <dt>Status</dt>
          <dd>{i.status ?? '—'}</dd>
          {i.description && (
            <>
              <dt>Description</dt>
              <dd>{i.description}</dd>
            </>
          )}
        </dl>
      ))}
    </aside>
  );
}
