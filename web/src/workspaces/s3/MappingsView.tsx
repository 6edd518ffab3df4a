import { ArrowLeft, ArrowRight, Bell, Boxes, Cloud, Database, FunctionSquare, Inbox, Workflow } from 'lucide-react';
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useRowKeys } from '../../components/table/useRowKeys';
import { errorText } from '../../commands/errorText';
import { Button, ModalDialog, Notice, StatusChip } from '../../kit';
import { s3, type Where } from './commands';
import {
  arnService, canOpenHop, canOpenLink, chainText, hopLine, linkGroups, mappingUri, pathFolder, scopeLine, serviceName,
  stateTone, targetState, warningsTitle, type BucketMapping, type BucketMappings, type ChipModel, type MappingHop,
  type MappingTarget,
} from './mappingsModel';

// The event mappings of the S3 list: the row chips, the dialog with the mappings table, the
// chain of the selected mapping and the description of a hop.

export function ServiceIcon({ kind, size = 14 }: { kind: string; size?: number }) {
  const props = { size, 'aria-hidden': true } as const;
  switch (kind) {
    case 's3': return <Database {...props} />;
    case 'sns': return <Bell {...props} />;
    case 'sqs': return <Inbox {...props} />;
    case 'lambda': return <FunctionSquare {...props} />;
    case 'eventbridge':
    case 'events': return <Workflow {...props} />;
    case 'stepfunctions':
    case 'states': return <Boxes {...props} />;
    default: return <Cloud {...props} />;
  }
}

export function MappingChip({ chip, onOpen }: { chip: ChipModel; onOpen: () => void }) {
  const className = `s3-mapchip${chip.kind === 'nested' ? ' s3-mapchip--nested' : ''}${chip.warning ? ' s3-mapchip--warning' : ''}`;
  return (
    <button
      type="button"
      className={className}
      aria-label={chip.label}
      title={chip.tooltip}
      onClick={(e) => {
        e.stopPropagation();
        onOpen();
      }}
      onDoubleClick={(e) => e.stopPropagation()}
    >
      {chip.kind === 'nested' ? <span>nested</span> : chip.kinds.map((k) => <ServiceIcon key={k} kind={k} size={12} />)}
    </button>
  );
}

function StateChip({ state }: { state?: string | null }) {
  const tone = stateTone(state);
  if (tone === 'none') return null;
  return <StatusChip tone={tone === 'success' ? 'success' : tone === 'warning' ? 'warning' : 'neutral'}>{state}</StatusChip>;
}

function Hop({ hop, onOpen }: { hop: MappingHop; onOpen: (hop: MappingHop) => void }) {
  const body = (
    <>
      <ServiceIcon kind={hop.kind} />
      <span className="s3-maphop__text">
        <span className="s3-maphop__name" title={hop.arn ?? hop.name}>{hop.name}</span>
        <span className="s3-maphop__line">{hopLine(hop)}</span>
      </span>
      <StateChip state={hop.state} />
    </>
  );
  if (canOpenHop(hop)) {
    return <button type="button" className="s3-maphop s3-maphop--open" onClick={() => onOpen(hop)}>{body}</button>;
  }
  return <div className="s3-maphop" title={hop.arn && !hop.profile ? 'No local AWS profile signs in to this account.' : undefined}>{body}</div>;
}

interface Level {
  profile: string;
  arn: string;
}

export function MappingTargetDetails({ level, onOpenLink }: { level: Level; onOpenLink: (arn: string) => void }) {
  const [state, setState] = useState<{ loading: boolean; data: MappingTarget | null; error: string | null }>({ loading: true, data: null, error: null });
  const load = useCallback(async () => {
    setState({ loading: true, data: null, error: null });
    try {
      const data = await s3.describeMappingTarget(level.profile, level.arn);
      setState({ loading: false, data, error: null });
    } catch (error) {
      setState({ loading: false, data: null, error: errorText(error, 'Request failed.') });
    }
  }, [level.profile, level.arn]);
  useEffect(() => {
    void load();
  }, [load]);
  if (state.loading) return <p className="s3-mapdetails__wait">Reading target details…</p>;
  const t = state.data;
  if (!t) {
    return (
      <div className="s3-mapdetails">
        <Notice tone="error">{state.error ?? 'No details.'}</Notice>
        <Button onClick={() => void load()}>Retry</Button>
      </div>
    );
  }
  return (
    <div className="s3-mapdetails" aria-label={`${serviceName(t.service)} details`}>
      <section>
        <h4>{serviceName(t.service)}</h4>
        <div className="s3-mapdetails__name">{t.name}</div>
        <div className="s3-mapdetails__line">{`Account ${t.account} · ${t.region} · profile ${t.profile}`}</div>
        {t.description && <p>{t.description}</p>}
        <dl className="s3-mapdetails__props">
          {t.properties.map((p) => (
            <div key={p.label}>
              <dt>{p.label}</dt>
              <dd className={p.mono ? 'mono' : undefined}>{p.value}</dd>
            </div>
          ))}
        </dl>
      </section>
      {linkGroups(t.links).map((g) => (
        <section key={g.title}>
          <h4>{`${g.title} (${g.links.length})`}</h4>
          <ul className="s3-maplinks">
            {g.links.map((l, i) => {
              const body = (
                <>
                  <ServiceIcon kind={arnService(l.arn) ?? l.service} />
                  <span className="s3-maphop__text">
                    <span className="s3-maphop__name">{l.name}</span>
                    {l.detail && <span className="s3-maphop__line">{l.detail}</span>}
                  </span>
                  <StateChip state={l.state} />
                  {canOpenLink(l) && <ArrowRight size={12} aria-hidden />}
                </>
              );
              return (
                <li key={`${l.relation}-${i}`}>
                  {canOpenLink(l) ? <button type="button" className="s3-maphop s3-maphop--open" onClick={() => onOpenLink(l.arn as string)}>{body}</button> : <div className="s3-maphop">{body}</div>}
                </li>
              );
            })}
          </ul>
        </section>
      ))}
      {t.service === 'lambda' && (
        <section>
          <h4>{`Environment variables (${t.envVars.length})`}</h4>
          {t.envVars.length === 0 ? <p>None.</p> : (
            <dl className="s3-mapdetails__props">
              {t.envVars.map((v) => (
                <div key={v.name}>
                  <dt>{v.name}</dt>
                  <dd className={v.value ? 'mono' : 's3-mapdetails__hidden'}>{v.value ?? 'value hidden'}</dd>
                </div>
              ))}
            </dl>
          )}
          <p className="s3-mapdetails__note">Values are shown only when they are AWS resource identifiers.</p>
        </section>
      )}
      {t.warnings.length > 0 && (
        <section>
          <h4>Incomplete</h4>
          <ul>{t.warnings.map((w) => <li key={w}>{w}</li>)}</ul>
        </section>
      )}
    </div>
  );
}

function MappingDetail({ bucket, mapping, onGoToPath }: { bucket: string; mapping: BucketMapping; onGoToPath: (folder: string) => void }) {
  const [stack, setStack] = useState<Level[]>([]);
  useEffect(() => setStack([]), [mapping.id]);
  const top = stack[stack.length - 1];
  return (
    <div className="s3-mapdetail">
      <section>
        <h4>Path</h4>
        <div className="mono">{mappingUri(bucket, mapping)}</div>
        <div>{`${mapping.source === 'eventbridge' ? 'EventBridge rule' : 'Bucket notification'} · ${mapping.events.join(', ')}`}</div>
        {mapping.suffix && <div>{`Only keys ending in ${mapping.suffix} trigger it.`}</div>}
        {!mapping.filterInterpreted && <Notice tone="warning">Filter not interpreted — showing the broader notification prefix.</Notice>}
        {mapping.notes.map((n) => <div key={n} className="s3-mapdetail__note">{n}</div>)}
        <Button onClick={() => onGoToPath(pathFolder(mapping.prefix))}>Go to path</Button>
      </section>
      <section>
        <h4>Chain</h4>
        <ol className="s3-mapchain">
          {mapping.via.map((h, i) => (
            <li key={`${h.kind}-${i}`}>
              {i > 0 && <ArrowRight size={12} aria-hidden className="s3-mapchain__arrow" />}
              <Hop hop={h} onOpen={(hop) => setStack([{ profile: hop.profile as string, arn: hop.arn as string }])} />
            </li>
          ))}
        </ol>
      </section>
      <section>
        {stack.length > 1 && (
          <Button onClick={() => setStack((s) => s.slice(0, -1))}>
            <ArrowLeft size={12} aria-hidden /> Back
          </Button>
        )}
        {top ? (
          <MappingTargetDetails key={`${stack.length}-${top.arn}`} level={top} onOpenLink={(arn) => setStack((s) => [...s, { profile: top.profile, arn }])} />
        ) : (
          <p className="s3-mapdetail__hint">Select an SNS, SQS, Lambda or EventBridge hop to see what it does and where it sends data.</p>
        )}
      </section>
    </div>
  );
}

export interface MappingsState {
  data: BucketMappings | null;
  loading: boolean;
  error: string | null;
}

export function MappingsDialog({ title, where, state, mappings, onRefresh, onClose, onGoToPath }: {
  title: string;
  where: Where;
  state: MappingsState;
  mappings: BucketMapping[];
  onRefresh: () => void;
  onClose: () => void;
  onGoToPath: (folder: string) => void;
}) {
  const [selectedId, setSelectedId] = useState<string | null>(mappings[0]?.id ?? null);
  useEffect(() => {
    setSelectedId((cur) => (mappings.some((x) => x.id === cur) ? cur : mappings[0]?.id ?? null));
  }, [mappings]);
  const selected = mappings.find((x) => x.id === selectedId) ?? null;
  const keys = useRowKeys({ count: mappings.length, label: 'Event mappings', selected: mappings.findIndex((x) => x.id === selectedId), onOpen: (i) => setSelectedId(mappings[i].id) });
  let body: ReactNode;
  if (!state.data && state.loading) body = <p>Discovering event wiring across accounts…</p>;
  else if (mappings.length === 0) {
    body = (
      <div className="s3-mapempty">
        <strong>No event mappings</strong>
        {!state.error && <p>No bucket notification or EventBridge rule targets this bucket.</p>}
      </div>
    );
  } else {
    body = (
      <div className="s3-maps">
        <div className="s3-maps__table">
          <table {...keys.tableProps}>
            <thead>
              <tr>
                <th>S3 URI</th>
                <th>Events</th>
                <th>Chain</th>
                <th>Target state</th>
              </tr>
            </thead>
            <tbody>
              {mappings.map((x, i) => (
                <tr key={x.id} aria-selected={x.id === selectedId} {...keys.rowProps(i)}>
                  <td className="mono" title={mappingUri(where.bucket, x)}>{mappingUri(where.bucket, x)}</td>
                  <td title={x.events.join(', ')}>{x.events.join(', ')}</td>
                  <td title={chainText(x)}>{chainText(x)}</td>
                  <td>{targetState(x)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        {selected && <MappingDetail bucket={where.bucket} mapping={selected} onGoToPath={onGoToPath} />}
      </div>
    );
  }
  return (
    <ModalDialog open title={title} onClose={onClose} className="s3-mapdialog">
      <div className="s3-mapdialog__scope">
        <span>{scopeLine(state.data)}</span>
        <Button onClick={onRefresh} disabled={state.loading}>Refresh mappings</Button>
      </div>
      {state.error && <Notice tone="error">{state.error}</Notice>}
      {state.data && state.data.warnings.length > 0 && (
        <details className="s3-mapdialog__warnings">
          <summary>{warningsTitle(state.data.warnings.length)}</summary>
          <ul>{state.data.warnings.map((w, i) => <li key={i}>{w}</li>)}</ul>
        </details>
      )}
      {body}
    </ModalDialog>
  );
}
