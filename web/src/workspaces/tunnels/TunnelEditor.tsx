import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { FormField, FormSection } from '../../components/SettingsForm';
import { Button, ListHint, ModalDialog, Notice, SegmentedControl, Select } from '../../kit';
import { msk } from '../msk/commands';
import { rds } from '../rds/commands';
import { valkey } from '../valkey/commands';
import CandidateList from './CandidateList';
import { tunnels } from './commands';
import { m } from './messages';
import {
  brokerForwards,
  cacheForwards,
  cacheOption,
  editorChecks,
  editorForm,
  formDefaultName,
  formForwards,
  formToSend,
  forwardsSummary,
  listOf,
  localPortHint,
  rdsForwards,
  rdsOption,
  withKind,
  withLocalAccess,
  type CacheChoice,
  type EditorForm,
  type MskClusterChoice,
  type RdsTarget,
} from './editorModel';
import { KINDS, testResultText, type Candidate, type DetectResult, type SavedTunnel, type TunnelKind, type TunnelsSnapshot } from './tunnelsModel';

interface Choices {
  key: string;
  done: boolean;
  error: string;
  items: unknown[];
}

function Switch({ label, checked, onChange }: { label: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <label className="tunnels__switch">
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}

function loadChoices(kind: TunnelKind, profile: string, region: string): Promise<unknown[]> {
  if (kind === 'rds') return rds.listTargets(profile, region).then((a) => listOf<RdsTarget>(a, ['targets']));
  if (kind === 'msk') return msk.listClusters(profile, region).then((a) => listOf<MskClusterChoice>(a, ['clusters']));
  return valkey.listCaches(profile, region).then((a) => listOf<CacheChoice>(a, ['caches']));
}

// The dialog that creates or edits a tunnel: destination, bastion, name and local access, with a
// test before saving.
export default function TunnelEditor({ editing, fresh, onClose, onSaved }: {
  editing: SavedTunnel | null;
  /** The default tunnel for the title bar's profile and region. */
  fresh: SavedTunnel;
  onClose: () => void;
  onSaved: (snapshot: TunnelsSnapshot, created: SavedTunnel | null) => void;
}) {
  const [form, setFormState] = useState<EditorForm>(() => editorForm(editing ?? fresh));
  const [choices, setChoices] = useState<Choices | null>(null);
  const [reader, setReader] = useState(false);
  const [brokerError, setBrokerError] = useState('');
  const [finder, setFinder] = useState<{ loading: boolean; error: string; result: DetectResult | null }>({ loading: false, error: '', result: null });
  const [picked, setPicked] = useState<Candidate | null>(null);
  const [busy, setBusy] = useState<'test' | 'save' | null>(null);
  const [message, setMessage] = useState('');
  const [result, setResult] = useState('');
  const latestCluster = useRef<string | null>(null);
  const t = form.tunnel;
  const profile = t.profile;
  const region = t.region;

  const setForm = (next: EditorForm) => {
    setFormState(next);
    setResult('');
  };
  const setTunnel = (patch: Partial<SavedTunnel>) => setForm({ ...form, tunnel: { ...form.tunnel, ...patch } });

  const choiceKey = `${t.kind}|${profile}|${region}`;
  useEffect(() => {
    if (t.kind === 'custom') return;
    let current = true;
    setChoices({ key: choiceKey, done: false, error: '', items: [] });
    loadChoices(t.kind, profile, region)
      .then((items) => current && setChoices({ key: choiceKey, done: true, error: '', items }))
      .catch((e) => current && setChoices({ key: choiceKey, done: true, error: errorText(e, m.targetsFailed), items: [] }));
    return () => {
      current = false;
    };
  }, [choiceKey, t.kind, profile, region]);

  const loaded = choices && choices.key === choiceKey && choices.done ? choices : null;
  const forwards = formForwards(form);
  const checks = editorChecks(form);
  const status = checks[0] ?? m.readyToTest;
  const canFind = t.kind === 'custom' ? forwards.length > 0 : !!t.resource;

  const pickRds = (id: string, useReader: boolean) => {
    const target = ((loaded?.items ?? []) as RdsTarget[]).find((x) => x.identifier === id);
    if (!target) return;
    setForm({ ...form, tunnel: { ...t, resource: id, forwards: rdsForwards(target, useReader) } });
  };

  const pickCluster = (arn: string) => {
    latestCluster.current = arn;
    setBrokerError('');
    const next = { ...form, tunnel: { ...t, resource: arn, forwards: [] } };
    setForm(next);
    msk
      .describeCluster(profile, region, arn)
      .then((described) => {
        if (latestCluster.current !== arn) return;
        const found = brokerForwards(described);
        if (found.length === 0) setBrokerError(m.noBrokers);
        setFormState((f) => (f.tunnel.resource === arn ? { ...f, tunnel: { ...f.tunnel, forwards: found } } : f));
      })
      .catch((e) => {
        if (latestCluster.current === arn) setBrokerError(errorText(e, m.brokersFailed));
      });
  };

  const pickCache = (arn: string) => {
    const cache = ((loaded?.items ?? []) as CacheChoice[]).find((c) => c.arn === arn);
    if (!cache) return;
    const found = cacheForwards(cache);
    setBrokerError(found.length === 0 ? m.noPrimary : '');
    setForm({ ...form, tunnel: { ...t, resource: arn, forwards: found } });
  };

  const find = async () => {
    setFinder({ loading: true, error: '', result: null });
    const send = formToSend(form);
    const request =
      send.kind === 'custom'
        ? { profile, region, kind: send.kind, host: send.forwards[0]?.host ?? null, port: send.forwards[0]?.port ?? null }
        : { profile, region, kind: send.kind, resource: send.resource };
    try {
      setFinder({ loading: false, error: '', result: await tunnels.detect(request) });
    } catch (e) {
      setFinder({ loading: false, error: errorText(e, m.checkFailed), result: null });
    }
  };

  const pick = (c: Candidate) => {
    setPicked(c);
    setTunnel({ instanceId: c.instanceId, documentName: c.documents[0] ?? t.documentName });
  };

  const test = async () => {
    setBusy('test');
    setMessage('');
    setResult('');
    try {
      setResult(testResultText(await tunnels.test(formToSend(form))));
    } catch (e) {
      setMessage(errorText(e, m.testFailed));
    } finally {
      setBusy(null);
    }
  };

  const save = async () => {
    setBusy('save');
    setMessage('');
    try {
      const sent = formToSend(form);
      const snapshot = await tunnels.save(sent);
      onSaved(snapshot, editing ? null : sent);
    } catch (e) {
      setMessage(errorText(e, m.saveFailed));
      setBusy(null);
    }
  };

  let choice = null;
  if (t.kind === 'custom') {
    choice = (
      <div className="tunnels__row">
        <FormField label={m.host} hint={m.hostHint}>
          <input className="input" value={form.customHost} placeholder="10.0.2.15" onChange={(e) => setForm({ ...form, customHost: e.target.value })} />
        </FormField>
        <FormField label={m.port}>
          <input className="input tunnels__port" value={form.customPort} placeholder="5432" inputMode="numeric" onChange={(e) => setForm({ ...form, customPort: e.target.value })} />
        </FormField>
      </div>
    );
  } else if (!loaded) {
    choice = <ListHint>{m.loadingChoice[t.kind]}</ListHint>;
  } else if (loaded.error) {
    choice = <Notice>{loaded.error}</Notice>;
  } else if (t.kind === 'rds') {
    const targets = loaded.items as RdsTarget[];
    const chosen = targets.find((x) => x.identifier === t.resource);
    choice =
      targets.length === 0 ? (
        <ListHint>{m.noRds(profile, region)}</ListHint>
      ) : (
        <>
          <Select label={m.chooseDatabase} placeholder={m.chooseDatabase} bordered value={t.resource ?? ''} options={targets.map(rdsOption)} onChange={(id) => pickRds(id, false)} />
          {chosen?.readerEndpoint && (
            <SegmentedControl
              label={m.endpoint}
              value={reader ? 'reader' : 'writer'}
              options={[{ value: 'writer', label: m.writerEndpoint }, { value: 'reader', label: m.readerEndpoint }]}
              onChange={(v) => {
                setReader(v === 'reader');
                pickRds(chosen.identifier, v === 'reader');
              }}
            />
          )}
        </>
      );
  } else if (t.kind === 'msk') {
    const all = loaded.items as MskClusterChoice[];
    const provisioned = all.filter((c) => c.kind === 'provisioned');
    choice =
      provisioned.length === 0 ? (
        <ListHint>{all.length > 0 ? m.onlyServerless(profile, region) : m.noMsk(profile, region)}</ListHint>
      ) : (
        <>
          <Select label={m.chooseCluster} placeholder={m.chooseCluster} bordered value={t.resource ?? ''} options={provisioned.map((c) => ({ value: c.arn, label: c.name }))} onChange={pickCluster} />
          <span className="form-field__hint">{m.mskHint}</span>
        </>
      );
  } else {
    const caches = loaded.items as CacheChoice[];
    choice =
      caches.length === 0 ? (
        <ListHint>{m.noCaches(profile, region)}</ListHint>
      ) : (
        <Select label={m.chooseCache} placeholder={m.chooseCache} bordered value={t.resource ?? ''} options={caches.map(cacheOption)} onChange={pickCache} />
      );
  }

  const documents = picked && picked.documents.length > 1 ? picked.documents : null;
  const footer = (
    <>
      <span className="tunnels__status" title={checks.join('\n') || undefined} data-testid="editor-status">
        {status}
      </span>
      <Button onClick={onClose} disabled={!!busy}>
        {m.cancel}
      </Button>
      <Button onClick={() => void test()} disabled={checks.length > 0 || !!busy} isLoading={busy === 'test'}>
        {m.testConnection}
      </Button>
      <Button variant="primary" onClick={() => void save()} disabled={checks.length > 0 || !!busy} isLoading={busy === 'save'}>
        {m.save}
      </Button>
    </>
  );

  return (
    <ModalDialog open title={editing ? m.editTitle : m.newTitle} onClose={onClose} busy={!!busy} className="tunnels__dialog" footer={footer}>
    <div className="tunnels__editor">
      <p className="tunnels__text">
        {`${m.profile}: ${profile || m.noProfile} · ${region || m.defaultRegion}. `}
        {!editing && m.scopeNote}
      </p>
      <FormSection title={m.destinationSection}>
        <SegmentedControl
          label={m.destinationType}
          value={t.kind}
          disabled={!!editing}
          options={KINDS.map((k) => ({ value: k, label: m.kindChoices[k] }))}
          onChange={(k) => {
            latestCluster.current = null;
            setBrokerError('');
            setFinder({ loading: false, error: '', result: null });
            setPicked(null);
            setForm(withKind(form, k));
          }}
        />
        <div className="tunnels__choice">{choice}</div>
        {brokerError && <Notice tone="warning">{brokerError}</Notice>}
        {forwards.length > 0 && <div className="tunnels__forwards mono">{forwardsSummary(forwards)}</div>}
      </FormSection>

      <FormSection title={m.bastionSection} description={m.bastionSectionText}>
        <Button onClick={() => void find()} disabled={!canFind || finder.loading}>
          {m.findBastions}
        </Button>
        <CandidateList loading={finder.loading} error={finder.error} result={finder.result} onPick={pick} picked={t.instanceId} />
        <div className="tunnels__row">
          <FormField label={m.instanceId}>
            <input className="input mono" value={t.instanceId} placeholder="i-0123456789abcdef0" onChange={(e) => setTunnel({ instanceId: e.target.value })} />
          </FormField>
          {documents ? (
            <FormField label={m.sessionDocument}>
              <Select label={m.sessionDocument} bordered value={t.documentName} options={documents.map((d) => ({ value: d, label: d }))} onChange={(d) => setTunnel({ documentName: d })} />
            </FormField>
          ) : (
            <FormField label={m.sessionDocument}>
              <input className="input mono" value={t.documentName} onChange={(e) => setTunnel({ documentName: e.target.value })} />
            </FormField>
          )}
        </div>
      </FormSection>

      <FormSection title={m.tunnelSection}>
        <FormField label={m.name}>
          <input className="input" maxLength={64} value={t.name} placeholder={formDefaultName(form) || m.namePlaceholder} onChange={(e) => setTunnel({ name: e.target.value })} />
        </FormField>
        <Switch label={m.keepOpen} checked={t.keepOpen} onChange={(keepOpen) => setTunnel({ keepOpen })} />
        <span className="form-field__hint">{m.keepOpenText}</span>
      </FormSection>

      <FormSection title={m.otherApps} description={m.otherAppsText}>
        <Switch label={m.openLocalPort} checked={t.localAccess} onChange={(on) => setForm(withLocalAccess(form, on))} />
        <span className="form-field__hint">{t.kind === 'msk' ? m.localDescription.msk : t.kind === 'valkey' ? m.localDescription.valkey : m.localDescription.other}</span>
        {t.kind !== 'msk' && (
          <FormField label={m.localPort} hint={localPortHint(forwards.length, form.localPortText)}>
            <input className="input tunnels__port" value={form.localPortText} placeholder="15432" inputMode="numeric" onChange={(e) => setForm({ ...form, localPortText: e.target.value })} />
          </FormField>
        )}
        {t.localAccess && (
          <Notice tone="warning" live={false}>
            {m.localWarning(t.kind)}
          </Notice>
        )}
      </FormSection>

      {message && <Notice>{message}</Notice>}
      {result && (
        <Notice tone="info" live>
          {result}
        </Notice>
      )}
    </div>
    </ModalDialog>
  );
}
