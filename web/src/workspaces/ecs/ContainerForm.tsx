import { Button, DetailSection } from '../../kit';
import { m } from './messages';
import { isObject, joinImage, splitImage } from './taskDefinitionChanges';

// The form of one container of a task definition: its image, sizes, command, ports and
// environment, each written straight into the draft document the editor holds.

type Doc = Record<string, unknown>;

type Edit = (change: (container: Doc) => void) => void;

const list = (c: Doc, key: string): Doc[] => (Array.isArray(c[key]) ? (c[key] as unknown[]).filter(isObject) : []);

/** A text field for a number; emptying it removes the key. */
function NumberField({ label, container, field, edit }: { label: string; container: Doc; field: string; edit: Edit }) {
  const value = container[field];
  return (
    <label>
      {label}
      <input className="input"
        inputMode="numeric"
        value={typeof value === 'number' ? String(value) : ''}
        onChange={(e) =>
          edit((c) => {
            const n = Number(e.target.value);
            if (e.target.value.trim() === '' || Number.isNaN(n)) delete c[field];
            else c[field] = n;
          })
        }
      />
    </label>
  );
}

/** One argument per line; emptying it removes the key. */
function LinesField({ label, container, field, edit }: { label: string; container: Doc; field: string; edit: Edit }) {
  const value = Array.isArray(container[field]) ? (container[field] as unknown[]).map(String).join('\n') : '';
  return (
    <label>
      {label}
      <textarea
        className="input"
        rows={2}
        value={value}
        onChange={(e) =>
          edit((c) => {
            if (e.target.value === '') delete c[field];
            else c[field] = e.target.value.split('\n');
          })
        }
      />
    </label>
  );
}

/** Name and value rows of a list of objects (environment, secrets), with Add and Remove. */
function PairRows({ title, container, field, valueKey, edit }: { title: string; container: Doc; field: string; valueKey: string; edit: Edit }) {
  const rows = list(container, field);
  const set = (i: number, key: string, value: string) => edit((c) => void ((c[field] as Doc[])[i][key] = value));
  return (
    <>
      <div className="ecs__subhead">
        {title}{' '}
        <Button onClick={() => edit((c) => void (c[field] = [...list(c, field), { name: '', [valueKey]: '' }]))}>{m.editor.add}</Button>
      </div>
      {rows.map((r, i) => (
        <div key={i} className="ecs__env">
          <input className="input" aria-label={`${field} name ${i + 1}`} value={String(r.name ?? '')} onChange={(e) => set(i, 'name', e.target.value)} />
          <input className="input" aria-label={`${String(r.name ?? '')} value`} value={String(r[valueKey] ?? '')} onChange={(e) => set(i, valueKey, e.target.value)} />
          <Button variant="ghost" onClick={() => edit((c) => void (c[field] as Doc[]).splice(i, 1))}>
            {m.editor.remove}
          </Button>
        </div>
      ))}
    </>
  );
}

export function ContainerForm({ container: c, edit }: { container: Doc; edit: Edit }) {
  const image = splitImage(typeof c.image === 'string' ? c.image : '');
  const ports = list(c, 'portMappings');
  const log = isObject(c.logConfiguration) ? c.logConfiguration : null;
  const options = log && isObject(log.options) ? Object.entries(log.options) : [];
  return (
    <DetailSection title={String(c.name ?? '')}>
      <div className="ecs__form">
        <label className="ecs__check">
          <input type="checkbox" checked={c.essential !== false} onChange={(e) => edit((x) => void (x.essential = e.target.checked))} />
          {m.editor.essential}
        </label>
        <label>
          {m.editor.imageRepository}
          <input className="input" value={image.repository} onChange={(e) => edit((x) => void (x.image = joinImage(e.target.value, image.tag)))} />
        </label>
        <label>
          {m.editor.tag}
          <input className="input" value={image.tag} onChange={(e) => edit((x) => void (x.image = joinImage(image.repository, e.target.value)))} />
        </label>
        <NumberField label={m.editor.cpuUnits} container={c} field="cpu" edit={edit} />
        <NumberField label={m.editor.memoryHard} container={c} field="memory" edit={edit} />
        <NumberField label={m.editor.memorySoft} container={c} field="memoryReservation" edit={edit} />
      </div>
      <div className="ecs__subhead">
        {m.editor.ports(ports.length)}{' '}
        <Button onClick={() => edit((x) => void (x.portMappings = [...list(x, 'portMappings'), { containerPort: 8080, protocol: 'tcp' }]))}>{m.editor.add}</Button>
      </div>
      {ports.map((p, i) => (
        <div key={i} className="ecs__env">
          <input className="input"
            aria-label={`container port ${i + 1}`}
            inputMode="numeric"
            value={typeof p.containerPort === 'number' ? String(p.containerPort) : ''}
            onChange={(e) => edit((x) => void ((x.portMappings as Doc[])[i].containerPort = Number(e.target.value)))}
          />
          <input className="input"
            aria-label={`host port ${i + 1}`}
            inputMode="numeric"
            value={typeof p.hostPort === 'number' ? String(p.hostPort) : ''}
            onChange={(e) =>
              edit((x) => {
                const mapping = (x.portMappings as Doc[])[i];
                if (e.target.value.trim() === '') delete mapping.hostPort;
                else mapping.hostPort = Number(e.target.value);
              })
            }
          />
          <select className="input" aria-label={`protocol ${i + 1}`} value={String(p.protocol ?? 'tcp')} onChange={(e) => edit((x) => void ((x.portMappings as Doc[])[i].protocol = e.target.value))}>
            <option value="tcp">tcp</option>
            <option value="udp">udp</option>
          </select>
          <Button variant="ghost" onClick={() => edit((x) => void (x.portMappings as Doc[]).splice(i, 1))}>
            {m.editor.remove}
          </Button>
        </div>
      ))}
      <PairRows title={m.editor.environment(list(c, 'environment').length)} container={c} field="environment" valueKey="value" edit={edit} />
      <PairRows title={m.editor.secrets(list(c, 'secrets').length)} container={c} field="secrets" valueKey="valueFrom" edit={edit} />
      <div className="ecs__form">
        <LinesField label={m.editor.entryPoint} container={c} field="entryPoint" edit={edit} />
        <LinesField label={m.editor.command} container={c} field="command" edit={edit} />
      </div>
      {log && (
        <>
          <div className="ecs__form">
            <label>
              {m.editor.logDriver}
              <input className="input" value={String(log.logDriver ?? '')} onChange={(e) => edit((x) => void ((x.logConfiguration as Doc).logDriver = e.target.value))} />
            </label>
          </div>
          <div className="ecs__subhead">{m.editor.logOptions}</div>
          {options.map(([name, value]) => (
            <div key={name} className="ecs__env">
              <span className="mono">{name}</span>
              <input className="input"
                aria-label={`${name} option`}
                value={String(value ?? '')}
                onChange={(e) => edit((x) => void (((x.logConfiguration as Doc).options as Doc)[name] = e.target.value))}
              />
            </div>
          ))}
        </>
      )}
    </DetailSection>
  );
}
