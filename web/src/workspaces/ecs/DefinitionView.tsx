import { formatDateTime } from '../../lib/format';
import { DetailGrid, DetailSection, LoadingLine, Notice } from '../../kit';
import type { TaskDefinition } from './ecsModel';
import { formatCpuUnits, formatMemory, lastSegmentOrDash } from './format';
import { m } from './messages';

/** The Task definition tab: the task's settings and, per container, its image, ports, logging, environment and secrets. */
export function DefinitionView({ state }: { state: { value: TaskDefinition | null; loading: boolean; error: string | null } | null }) {
  if (!state || state.loading) return <LoadingLine label={m.loadingTaskDefinition} />;
  if (state.error || !state.value) return <Notice>{state.error ?? m.taskDefinitionFailed}</Notice>;
  const td = state.value;
  return (
    <div className="ecs__definition">
      <DetailGrid
        columns={3}
        items={[
          { label: 'Family : revision', value: `${td.family}:${td.revision}` },
          { label: 'Status', value: td.status ?? '—' },
          { label: 'Task size', value: `${formatCpuUnits(td.cpu)} · ${formatMemory(td.memory)}` },
          { label: 'Network mode', value: td.networkMode ?? '—' },
          { label: 'Compatibility', value: td.compatibilities.join(', ') || '—' },
          { label: 'Platform', value: [td.operatingSystem, td.cpuArchitecture].filter(Boolean).join(' · ') || '—' },
          { label: 'Task role', value: lastSegmentOrDash(td.taskRoleArn) },
          { label: 'Execution role', value: lastSegmentOrDash(td.executionRoleArn) },
          { label: 'Registered', value: formatDateTime(td.registeredAt) },
        ]}
      />
      {td.containers.map((c) => (
        <DetailSection
          key={c.name}
          title={
            <>
              {c.name} {c.essential && <span className="ecs__tag">Essential</span>} {c.healthCheck && <span className="ecs__tag">Health check</span>}
            </>
          }
        >
          <DetailGrid
            columns={2}
            items={[
              { label: 'Image', value: c.image ?? '—', mono: true },
              { label: 'CPU', value: `${c.cpu} units` },
              { label: 'Memory (hard / soft)', value: `${c.memory ?? '—'} / ${c.memoryReservation ?? '—'}` },
              { label: 'Depends on', value: c.dependsOn.join(', ') || '—' },
            ]}
          />
          <div className="ecs__subhead">Port mappings</div>
          {c.portMappings.length === 0 ? (
            <div className="ecs__muted">No port mappings.</div>
          ) : (
            <table className="ecs__table">
              <thead>
                <tr>
                  <th>Container</th>
                  <th>Host</th>
                  <th>Protocol</th>
                  <th>Name</th>
                </tr>
              </thead>
              <tbody>
                {c.portMappings.map((p, i) => (
                  <tr key={i}>
                    <td>{p.containerPort ?? '—'}</td>
                    <td>{p.hostPort ?? '—'}</td>
                    <td>{[p.protocol, p.appProtocol].filter(Boolean).join(' · ') || '—'}</td>
                    <td>{p.name ?? '—'}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
          <div className="ecs__subhead">{`Logging · ${c.logDriver ?? 'none'}`}</div>
          {c.logOptions.length === 0 ? (
            <div className="ecs__muted">No log options.</div>
          ) : (
            <DetailGrid items={c.logOptions.map((o) => ({ label: o.name, value: o.value, mono: true }))} />
          )}
          <div className="ecs__subhead">
            {`Environment variables · ${c.environment.length}`}
            {c.environmentFiles ? ` · ${c.environmentFiles === 1 ? '1 env file' : `${c.environmentFiles} env files`}` : ''}
          </div>
          {c.environment.length === 0 ? (
            <div className="ecs__muted">No inline environment variables.</div>
          ) : (
            <DetailGrid items={c.environment.map((e) => ({ label: e.name, value: e.value || '(empty)', mono: true }))} />
          )}
          <div className="ecs__subhead">{`Secrets · ${c.secrets.length} · reference shown, value stays in AWS`}</div>
          {c.secrets.length === 0 ? (
            <div className="ecs__muted">No secrets referenced.</div>
          ) : (
            <DetailGrid items={c.secrets.map((e) => ({ label: e.name, value: e.value, mono: true }))} />
          )}
        </DetailSection>
      ))}
    </div>
  );
}
