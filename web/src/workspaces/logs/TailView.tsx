import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { LogTail } from '../../components/log/LogTail';
import { FilterPatternInput } from '../../components/log/LogSearchControls';
import { streamList } from '../../components/log/liveTail';
import { SegmentedControl } from '../../kit';
import { m } from './messages';

// The Live tail view: the groups worked on, all their streams or some by name or prefix.

type StreamMode = keyof typeof m.tailStreamModes;

export function TailView({ profile, region, groups, active, preset, pattern, onPattern: setPattern, star }: {
  profile: string;
  region: string;
  groups: { name: string; arn: string }[];
  active: boolean;
  preset: { name: string; nonce: number } | null;
  pattern: string;
  onPattern: (pattern: string) => void;
  star: ReactNode;
}) {
  const [mode, setMode] = useState<StreamMode>('all');
  const [streams, setStreams] = useState('');
  useEffect(() => {
    if (!preset) return;
    setMode('names');
    setStreams(preset.name);
  }, [preset?.nonce]);
  const single = groups.length === 1;
  let blocked: string | null = null;
  if (groups.length === 0) blocked = m.tailNoGroups;
  else if (groups.length > 10) blocked = m.tailTooMany(groups.length);
  else if (groups.some((g) => !g.arn)) blocked = m.tailLoading;
  const list = single && mode !== 'all' ? streamList(streams) : [];
  const target = useMemo(
    () => (blocked || !profile ? null : {
      profile, region, groupArns: groups.map((g) => g.arn), filterPattern: pattern,
      streamNames: mode === 'names' ? list : undefined, streamPrefixes: mode === 'prefix' ? list : undefined,
    }),
    [blocked, profile, region, groups.map((g) => g.arn).join('|'), pattern, mode, list.join('|')],
  );
  const title = groups.length === 1 ? groups[0].name : `${groups.length} log groups`;
  const controls = (
    <>
      <FilterPatternInput className="logs__pattern" scope={m.tailPatternScope} placeholder={m.tailPatternPlaceholder} value={pattern} onChange={setPattern} />
      {star}
      {single && (
        <>
          <SegmentedControl label={m.tailStreamsLabel} value={mode} onChange={setMode}
            options={(Object.keys(m.tailStreamModes) as StreamMode[]).map((v) => ({ value: v, label: m.tailStreamModes[v] }))} />
          {mode !== 'all' && (
            <input className="input input--mono logs__streams" aria-label={mode === 'names' ? m.tailNamesPlaceholder : m.tailPrefixPlaceholder}
              placeholder={mode === 'names' ? m.tailNamesPlaceholder : m.tailPrefixPlaceholder} value={streams} onChange={(e) => setStreams(e.target.value)} />
          )}
        </>
      )}
    </>
  );
  return (
    <div className="logs__view logs__tail">
      {groups.length > 1 && <div className="logs__hint">{m.checkedGroups(groups.length)}</div>}
      <LogTail target={target} active={active} blocked={blocked} controls={controls} showSource showGroup={groups.length > 1} label={m.tailLabel(title)} />
    </div>
  );
}
