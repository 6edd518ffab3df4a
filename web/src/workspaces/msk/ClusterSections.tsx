import { CodeView } from '../../components/code/CodeView';
import CopyButton from '../../controls/CopyButton';
import { DetailGrid, EmptyState, LoadingLine, Notice, Select, StatusChip } from '../../kit';
import { formatDateTime } from '../../lib/format';
import { visibleLines, visibleText } from '../../lib/visibleText';
import { m } from './messages';
import {
  betweenBrokersText,
  brokerList,
  brokerLogsText,
  clientAuthText,
  clientProperties,
  controllerLine,
  exportersText,
  networkText,
  operationStateTone,
  stateWords,
  transitText,
  viewerLines,
  type MskClusterDetail,
  type MskConfiguration,
  type MskOperation,
} from './mskModel';

// The tabs of a described cluster that read from the MSK API alone: overview, brokers, connect,
// configuration and operations.

export function Overview({ c }: { c: MskClusterDetail }) {
  const p = c.provisioned;
  const net = p ?? c.serverless;
  const zk = p?.zookeeperConnect || p?.zookeeperConnectTls;
  const tags = Object.entries(c.tags ?? {});
  return (
    <div className="msk__section">
      {c.activeOperationArn && <Notice tone="info">{m.operationActive}</Notice>}
      <h3>{m.networking}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.subnets, value: net?.subnets.join(', ') || '—', mono: true },
          { label: m.securityGroups, value: net?.securityGroups.join(', ') || '—', mono: true },
          ...(p ? [{ label: m.zones, value: p.zoneIds.join(', ') || '—', mono: true }, { label: m.publicAccess, value: stateWords(p.publicAccess || 'DISABLED') }] : []),
        ]}
      />
      <h3>{m.security}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.clientAuth, value: clientAuthText(c) },
          { label: m.clientToBroker, value: transitText(p?.encryptionInTransit) },
          { label: m.betweenBrokers, value: betweenBrokersText(p?.encryptionInCluster) },
          { label: m.atRest, value: p?.encryptionAtRestKmsKey || m.awsManagedKey, mono: !!p?.encryptionAtRestKmsKey },
        ]}
      />
      {(p?.auth.tlsCertificateAuthorities.length ?? 0) > 0 && (
        <dl className="msk__pairs" aria-label={m.privateCa}>
          {p!.auth.tlsCertificateAuthorities.map((ca, i) => (
            <div key={i}>
              <dt>{m.privateCa}</dt>
              <dd className="mono">{ca}</dd>
            </div>
          ))}
        </dl>
      )}
      {p && (
        <>
          <h3>{m.monitoringAndLogs}</h3>
          <DetailGrid
            columns={2}
            items={[
              { label: m.cloudWatchLevel, value: stateWords(p.enhancedMonitoring) },
              { label: m.exporters, value: exportersText(p) },
              { label: m.brokerLogs, value: brokerLogsText(p) },
            ]}
          />
        </>
      )}
      <h3>{m.metadata}</h3>
      <DetailGrid
        columns={2}
        items={[
          { label: m.metadataMode, value: zk ? m.zookeeper : m.kraft },
          ...(p?.zookeeperConnect ? [{ label: m.zookeeperConnect, value: p.zookeeperConnect, mono: true }] : []),
          ...(p?.zookeeperConnectTls ? [{ label: m.zookeeperConnectTls, value: p.zookeeperConnectTls, mono: true }] : []),
          { label: m.created, value: c.createdMs ? formatDateTime(c.createdMs) : '—' },
        ]}
      />
      <h3>{m.tags(tags.length)}</h3>
      {tags.length === 0 ? (
        <p className="msk__note">{m.noTags}</p>
      ) : (
        <DetailGrid columns={2} items={tags.map(([k, v]) => ({ label: visibleText(k), value: visibleLines(v), mono: true }))} />
      )}
    </div>
  );
}

export function AwsBrokers({ c }: { c: MskClusterDetail }) {
  if (c.kind === 'serverless') return <EmptyState title={m.noBrokersTitle} description={m.noBrokersServerless} />;
  const zookeeper = c.controllers.some((x) => x.kind === 'zookeeper');
  return (
    <div className="msk__section">
      {c.nodesError && <Notice>{c.nodesError}</Notice>}
      <table className="msk__table" aria-label={m.brokersTable}>
        <thead>
          <tr><th>{m.colBroker}</th><th>{m.colSubnet}</th><th>{m.colIp}</th><th>{m.colEndpoint}</th><th>{m.colInstance}</th><th>{m.colKafka}</th><th>{m.colEni}</th></tr>
        </thead>
        <tbody>
          {c.brokers.map((b, i) => (
            <tr key={`${b.id}-${i}`}>
              <td>{b.id ?? '—'}</td>
              <td className="mono">{b.subnet ?? '—'}</td>
              <td className="mono">{b.ipAddress ?? '—'}</td>
              <td className="mono">{b.endpoints.join(', ') || '—'}</td>
              <td>{b.instanceType ?? '—'}</td>
              <td>{b.kafkaVersion ?? '—'}</td>
              <td className="mono">{b.eniId ?? '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {c.controllers.length > 0 && (
        <>
          <h3>{zookeeper ? m.zookeeperNodes : m.kraftControllers}</h3>
          <dl className="msk__pairs">
            {c.controllers.map((x, i) => {
              const line = controllerLine(x, i);
              return (
                <div key={i}>
                  <dt>{line.title}</dt>
                  <dd className="mono">{line.text}</dd>
                </div>
              );
            })}
          </dl>
        </>
      )}
    </div>
  );
}

export function Connect({ c }: { c: MskClusterDetail }) {
  return (
    <div className="msk__section">
      {c.bootstrapError && <Notice>{c.bootstrapError}</Notice>}
      {c.bootstrap.length === 0 ? (
        <EmptyState title={m.noBootstrapTitle} description={m.noBootstrapBody} />
      ) : (
        <>
          {c.provisioned && (c.provisioned.publicAccess ?? 'DISABLED') !== 'SERVICE_PROVIDED_EIPS' && <Notice tone="info">{m.privateBrokers}</Notice>}
          {c.bootstrap.map((b) => {
            const props = clientProperties(b);
            return (
              <section key={`${b.auth}-${b.network}`} className="msk__subsection" aria-label={`${b.auth} · ${networkText(b.network)}`}>
                <div className="msk__toolbar">
                  <h3>{`${b.auth} · ${networkText(b.network)}`}</h3>
                  <CopyButton value={b.brokers} label={m.copyBrokers(b.auth)} />
                </div>
                <pre className="msk__brokers mono">{brokerList(b.brokers).join('\n')}</pre>
                <div className="msk__toolbar">
                  <h4>{m.clientProperties}</h4>
                  <CopyButton value={props} label={m.copyProperties(b.auth)} />
                </div>
                <CodeView value={props} label={`${b.auth} ${m.clientProperties}`} language="properties" documentId={`props-${b.auth}-${b.network}`} readOnly wrap style={{ height: viewerLines(props) * 19 + 12 }} />
              </section>
            );
          })}
        </>
      )}
    </div>
  );
}


export function ConfigurationSection({ c, configuration, error, onRevision }: { c: MskClusterDetail; configuration: MskConfiguration | null; error?: string; onRevision: (revision: number) => void }) {
  const p = c.provisioned;
  if (!p?.configurationArn) return <EmptyState title={m.defaultConfigTitle} description={m.defaultConfigBody} />;
  if (error) return <div className="msk__section"><Notice>{error}</Notice></div>;
  if (!configuration) return <LoadingLine label={m.readingConfiguration} />;
  return (
    <div className="msk__section">
      <div className="msk__toolbar">
        <Select
          label={m.revisionSelect}
          value={String(configuration.revision)}
          options={configuration.revisions.map((r) => ({ value: String(r.revision), label: m.revision(r.revision, r.revision === p.configurationRevision), detail: formatDateTime(r.createdMs) }))}
          onChange={(v) => onRevision(Number(v))}
          bordered
        />
        <span className="msk__note">{configuration.description || configuration.arn}</span>
        <span className="spacer" />
        <CopyButton value={configuration.serverProperties} label={m.copyServerProperties} />
      </div>
      <CodeView value={configuration.serverProperties} label="server.properties" fileName="server.properties" documentId={`${configuration.arn}-${configuration.revision}`} readOnly style={{ height: 360 }} />
    </div>
  );
}

/** The cluster's operations; `list` is null until those of the open cluster are read. */
export function OperationsSection({ list, error }: { list: MskOperation[] | null; error?: string }) {
  if (error) return <div className="msk__section"><Notice>{error}</Notice></div>;
  if (!list) return <LoadingLine label={m.loadingOperations} />;
  if (list.length === 0) return <EmptyState title={m.noOperationsTitle} description={m.noOperationsBody} />;
  return (
    <div className="msk__section">
      <table className="msk__table" aria-label={m.operationsTable}>
        <thead><tr><th>{m.colOperation}</th><th>{m.colState}</th><th>{m.colStarted}</th><th>{m.colEnded}</th></tr></thead>
        <tbody>
          {list.map((o, i) => (
            <tr key={o.arn ?? i}>
              <td>{stateWords(o.operationType)}</td>
              <td><StatusChip tone={operationStateTone(o.state)}>{stateWords(o.state)}</StatusChip></td>
              <td>{o.startMs ? formatDateTime(o.startMs) : '—'}</td>
              <td>{o.endMs ? formatDateTime(o.endMs) : '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
