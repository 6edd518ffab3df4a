import { useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { Button, ConfirmStrip, DetailSection, LoadingLine, Notice } from '../../kit';
import { ecs } from './commands';
import { ContainerForm } from './ContainerForm';
import { m } from './messages';
import { environmentChanges, fieldChanges, isObject } from './taskDefinitionChanges';

type Doc = Record<string, unknown>;
type EditorTab = 'form' | 'json' | 'changes';

/** What a save handed back: the new revision's ARN, whether it was deployed, and a partial failure. */
export interface SaveOutcome {
  arn: string;
  family: string;
  revision: number;
  deployed: boolean;
  /** Set when the revision was registered and the deployment then failed. */
  deployError?: string;
}

/**
 * Registers a revision and, when asked, deploys it. A failed deployment after a successful
 * registration still hands the new revision back, with the deployment's error.
 */
export async function registerAndDeploy(
  register: () => Promise<{ arn: string; family: string; revision: number }>,
  deploy: ((arn: string) => Promise<unknown>) | null,
  onRegistered: (family: string, revision: number) => void,
): Promise<SaveOutcome> {
  const registered = await register();
  if (!deploy) return { ...registered, deployed: false };
  onRegistered(registered.family, registered.revision);
  try {
    await deploy(registered.arn);
    return { ...registered, deployed: true };
  } catch (error) {
    return { ...registered, deployed: false, deployError: errorText(error, m.deployFailed) };
  }
}

/** The task definition editor: form, JSON and changes of the service's task definition document. */
export function TaskDefinitionEditor({ profile, region, taskDefinition, cluster, service, clusterName, serviceName, onClose, onSaved }: {
  profile: string;
  region: string;
  taskDefinition: string;
  cluster: string;
  service: string;
  clusterName: string;
  serviceName: string;
  onClose: () => void;
  onSaved: (outcome: SaveOutcome) => void;
}) {
  const [loaded, setLoaded] = useState<{ document: Doc; family: string; revision: number } | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [tab, setTab] = useState<EditorTab>('form');
  const [confirm, setConfirm] = useState<'save' | 'deploy' | null>(null);
  const [saving, setSaving] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const open = useRef(true);
  const heading = useRef<HTMLElement>(null);
  const headingShown = loaded !== null;
  // The button that opened the editor is gone once it replaces the service view: move focus to
  // the editor's own title, or it falls back to the page body.
  useEffect(() => {
    if (headingShown) heading.current?.focus();
  }, [headingShown]);

  useEffect(() => {
    open.current = true;
    let live = true;
    ecs
      .getTaskDefinitionDocument(profile, region, taskDefinition)
      .then((answer) => {
        if (!live) return;
        const a = answer as { document: Doc; family: string; revision: number };
        setLoaded(a);
        setText(JSON.stringify(a.document, null, 2));
      })
      .catch((e) => live && setLoadError(errorText(e, m.editor.loadFailed)));
    return () => {
      live = false;
      open.current = false;
    };
  }, [profile, region, taskDefinition]);

  const parsed = useMemo((): { doc: Doc | null; error: string | null } => {
    try {
      const v: unknown = JSON.parse(text);
      return isObject(v) ? { doc: v, error: null } : { doc: null, error: m.editor.notObject };
    } catch (e) {
      return { doc: null, error: errorText(e, m.editor.notObject) };
    }
  }, [text]);

  const changes = useMemo(() => (loaded && parsed.doc ? fieldChanges(loaded.document, parsed.doc) : []), [loaded, parsed.doc]);
  const envChanges = useMemo(() => (loaded && parsed.doc ? environmentChanges(loaded.document, parsed.doc) : []), [loaded, parsed.doc]);

  if (loadError) return <div className="ecs__panel"><Notice>{loadError}</Notice><Button onClick={onClose}>{m.editor.back}</Button></div>;
  if (!loaded) return <LoadingLine label={m.loadingTaskDefinition} />;

  const edit = (change: (doc: Doc) => void) => {
    if (!parsed.doc) return;
    const doc = structuredClone(parsed.doc);
    change(doc);
    setText(JSON.stringify(doc, null, 2));
  };
  const setField = (doc: Doc, key: string, value: string) => {
    if (value === '') delete doc[key];
    else doc[key] = value;
  };

  const save = async (deploy: boolean) => {
    if (!parsed.doc) return;
    setConfirm(null);
    setSaveError(null);
    setSaving(m.editor.registering);
    try {
      const outcome = await registerAndDeploy(
        () => ecs.registerTaskDefinition(profile, region, parsed.doc) as Promise<{ arn: string; family: string; revision: number }>,
        deploy ? (arn) => ecs.updateService(profile, region, cluster, service, arn) : null,
        (family, revision) => open.current && setSaving(m.editor.startingDeployment(family, revision)),
      );
      if (!open.current) return;
      if (outcome.deployError) {
        setSaving(null);
        setSaveError(m.editor.partial(outcome.family, outcome.revision, outcome.deployError));
      }
      onSaved(outcome);
    } catch (e) {
      if (!open.current) return;
      setSaving(null);
      setSaveError(errorText(e, m.editor.saveFailed));
    }
  };

  const family = typeof parsed.doc?.family === 'string' ? parsed.doc.family : loaded.family;
  const containers = Array.isArray(parsed.doc?.containerDefinitions) ? (parsed.doc!.containerDefinitions as unknown[]).filter(isObject) : [];
  const disabled = changes.length === 0 || !parsed.doc || saving !== null;
  return (
    <div className="ecs__editor">
      <div className="ecs__head">
        <Button onClick={onClose} disabled={saving !== null}>
          {m.editor.back}
        </Button>
        <strong ref={heading} tabIndex={-1}>
          {m.editor.title}
        </strong>
        <span className="mono">{m.editor.newRevision(loaded.family, loaded.revision)}</span>
        <span className="ecs__muted">{m.editor.changes(changes.length)}</span>
        <span className="spacer" />
        <Button onClick={() => setConfirm('save')} disabled={disabled}>
          {m.editor.save}
        </Button>
        <Button variant="primary" onClick={() => setConfirm('deploy')} disabled={disabled}>
          {m.editor.saveDeploy}
        </Button>
      </div>
      {confirm && (
        <ConfirmStrip
          label={m.editor.confirm}
          confirmLabel={confirm === 'deploy' ? m.editor.registerDeploy : m.editor.register}
          onCancel={() => setConfirm(null)}
          onConfirm={() => void save(confirm === 'deploy')}
        >
          {m.editor.confirmRegister(family)}
          {confirm === 'deploy' ? m.editor.confirmDeploy(serviceName, clusterName) : ''}
          {m.editor.confirmScope(profile, region, changes.length)}
        </ConfirmStrip>
      )}
      {saving && <Notice tone="info">{saving}</Notice>}
      {saveError && <Notice>{saveError}</Notice>}
      <div className="ecs__tabs" role="tablist" aria-label={m.editor.title}>
        {(['form', 'json', 'changes'] as EditorTab[]).map((t) => (
          <button key={t} type="button" role="tab" className="ecs__tab" aria-selected={tab === t} disabled={t === 'form' && !parsed.doc} onClick={() => setTab(t)}>
            {m.editor.tabs[t]}
            {t === 'changes' ? ` (${changes.length})` : ''}
          </button>
        ))}
      </div>
      <div role="tabpanel" aria-label={m.editor.tabs[tab]} className="ecs__panel">
        {tab === 'json' && (
          <>
            <textarea className="ecs__json mono" aria-label="task-definition.json" value={text} spellCheck={false} onChange={(e) => setText(e.target.value)} />
            {parsed.error && <Notice>{parsed.error}</Notice>}
          </>
        )}
        {tab === 'form' && parsed.doc && (
          <>
            <DetailSection title={m.editor.task}>
              <div className="ecs__form">
                {(
                  [
                    ['cpu', m.editor.taskCpu],
                    ['memory', m.editor.taskMemory],
                    ['taskRoleArn', m.editor.taskRole],
                    ['executionRoleArn', m.editor.executionRole],
                  ] as const
                ).map(([key, label]) => (
                  <label key={key}>
                    {label}
                    <input className="input" value={typeof parsed.doc![key] === 'string' ? (parsed.doc![key] as string) : ''} onChange={(e) => edit((d) => setField(d, key, e.target.value))} />
                  </label>
                ))}
              </div>
              <p className="ecs__muted">
                {m.editor.networkLine(
                  typeof parsed.doc.networkMode === 'string' ? parsed.doc.networkMode : 'bridge',
                  Array.isArray(parsed.doc.requiresCompatibilities) && parsed.doc.requiresCompatibilities.length ? (parsed.doc.requiresCompatibilities as unknown[]).join(', ') : '—',
                )}
              </p>
            </DetailSection>
            {containers.map((c, index) => (
              <ContainerForm key={index} container={c} edit={(change) => edit((d) => change((d.containerDefinitions as Doc[])[index]))} />
            ))}
          </>
        )}
        {tab === 'changes' &&
          (changes.length === 0 ? (
            <div className="ecs__muted">{m.editor.noChanges}</div>
          ) : (
            <>
              <DetailSection title={m.editor.fields}>
                <ul className="ecs__changes" aria-label={m.editor.fields}>
                  {changes.map((c) => (
                    <li key={c.path}>
                      <span className="mono">{c.path}</span> <span className="ecs__muted">{c.kind}</span>
                    </li>
                  ))}
                </ul>
              </DetailSection>
              <DetailSection title={m.editor.envChanges}>
                <ul className="ecs__changes" aria-label={m.editor.envChanges}>
                  {envChanges.map((c) => (
                    <li key={`${c.container}|${c.list}|${c.name}`}>
                      {c.container} · {c.list} <span className="mono">{c.name}</span> <span className="ecs__muted">{c.kind}</span>
                    </li>
                  ))}
                </ul>
              </DetailSection>
            </>
          ))}
      </div>
    </div>
  );
}
