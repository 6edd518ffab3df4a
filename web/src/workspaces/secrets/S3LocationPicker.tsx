import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { Button } from '../../kit';
import { errorText, fileCommands } from './fileCommands';
import {
  folderOf,
  isFolderKey,
  isPathQuery,
  parseS3Location,
  pickerRows,
  resolvePickerPath,
  selectionProblem,
  sizeText,
  type PickerRow,
  type SelectionRules,
} from './fileSettingsModel';

// An S3 location field with its profile and a "Browse" popover that walks buckets and folder
// levels one listing at a time.

const texts = {
  browse: 'Browse',
  listing: 'Listing…',
  listFailed: 'Could not list this location.',
  noMatches: 'No matches.',
  empty: 'This folder is empty.',
  noBuckets: 'No buckets visible to this profile.',
  buckets: 'Buckets',
  up: 'Up one level',
  refresh: 'Refresh listing',
  filter: 'Filter or type a path',
  keys: '↑↓ move · Enter open/select · Backspace up',
  chooseBucket: 'Choose a bucket',
  cancel: 'Cancel',
  useFolder: 'Use this folder',
};

interface Place {
  bucket: string | null;
  prefix: string;
}

type Listing = { buckets: string[] } | { prefix: string; folders: string[]; objects: { key: string; size: number }[] };

export function S3LocationField({ label, value, onChange, profile, profiles, onProfileChange, rules, disabled, lockLocation, hint }: {
  label: string;
  value: string;
  onChange: (text: string) => void;
  profile: string;
  profiles: readonly string[];
  onProfileChange: (profile: string) => void;
  rules: SelectionRules;
  disabled?: boolean;
  /** The location is fixed while its profile may still change. */
  lockLocation?: boolean;
  hint?: string;
}) {
  const [open, setOpen] = useState(false);
  const parsed = value.trim() ? parseS3Location(value) : null;
  const problem = parsed && (parsed.ok ? selectionProblem(parsed.location, rules) : parsed.error);
  const normalized = parsed?.ok && parsed.location.uri !== value.trim() ? parsed.location.uri : null;
  return (
    <div className="secrets-field secrets-s3-field">
      <span>{label}</span>
      <div className="secrets-s3-row">
        <select aria-label="S3 profile" value={profile} disabled={disabled} onChange={(e) => onProfileChange(e.target.value)}>
          <option value="" disabled>Profile</option>
          {profiles.map((p) => <option key={p} value={p}>{p}</option>)}
        </select>
        <input aria-label={label} value={value} disabled={disabled || lockLocation} spellCheck={false} placeholder="s3://bucket/path/"
          onChange={(e) => onChange(e.target.value)}
          onBlur={() => {
            if (normalized) onChange(normalized);
          }} />
        <Button disabled={disabled || lockLocation || !profile} onClick={() => setOpen(!open)}>{texts.browse}</Button>
      </div>
      {problem && <small className="secrets-field-error">{problem}</small>}
      {!problem && normalized && <small>Normalized to {normalized}</small>}
      {hint && <small>{hint}</small>}
      {open && (
        <PickerPopover
          profile={profile}
          start={parsed?.ok ? { bucket: parsed.location.bucket, prefix: folderOf(parsed.location.key) } : { bucket: null, prefix: '' }}
          rules={rules}
          onCancel={() => setOpen(false)}
          onPick={(uri) => {
            onChange(uri);
            setOpen(false);
          }}
        />
      )}
    </div>
  );
}

function PickerPopover({ profile, start, rules, onPick, onCancel }: {
  profile: string;
  start: Place;
  rules: SelectionRules;
  onPick: (uri: string) => void;
  onCancel: () => void;
}) {
  const [place, setPlace] = useState<Place>(start);
  const [listing, setListing] = useState<Listing | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState('');
  const [active, setActive] = useState(0);
  const [refreshes, setRefreshes] = useState(0);
  const cache = useRef(new Map<string, Listing>());
  const field = useRef<HTMLInputElement>(null);

  // The cache belongs to one profile.
  useEffect(() => {
    cache.current.clear();
  }, [profile]);

  useEffect(() => {
    const key = `${place.bucket ?? ''}\n${place.prefix}`;
    const cached = cache.current.get(key);
    setError(null);
    setActive(0);
    if (cached) {
      setListing(cached);
      return;
    }
    setListing(null);
    let live = true;
    const load: Promise<Listing> = place.bucket
      ? fileCommands.browse(profile, place.bucket, place.prefix).then((p) => ({ prefix: p.prefix, folders: p.folders, objects: p.objects }))
      : fileCommands.buckets(profile).then((b) => ({ buckets: b.buckets }));
    load.then(
      (l) => {
        cache.current.set(key, l);
        if (live) setListing(l);
      },
      (e) => live && setError(errorText(e, texts.listFailed)),
    );
    return () => {
      live = false;
    };
  }, [profile, place, refreshes]);

  useEffect(() => field.current?.focus(), []);

  const rows = useMemo(() => (listing ? pickerRows(listing, filter) : []), [listing, filter]);
  const selectable = (row: PickerRow) =>
    row.kind !== 'object' || !selectionProblem({ uri: '', bucket: place.bucket ?? '', key: row.value }, rules);

  const go = (next: Place) => {
    setFilter('');
    setPlace(next);
  };
  const up = () => {
    if (!place.bucket) return;
    if (!place.prefix) return go({ bucket: null, prefix: '' });
    const trimmed = place.prefix.slice(0, -1);
    go({ bucket: place.bucket, prefix: trimmed.slice(0, trimmed.lastIndexOf('/') + 1) });
  };
  const choose = (row: PickerRow) => {
    if (row.kind === 'bucket') go({ bucket: row.value, prefix: '' });
    else if (row.kind === 'folder') go({ bucket: place.bucket, prefix: row.value });
    else if (selectable(row)) onPick(`s3://${place.bucket}/${row.value}`);
  };
  const openTyped = () => {
    const target = resolvePickerPath(filter, place.bucket, place.prefix);
    if (!target.ok) return setError(target.error);
    const { bucket, key } = target.location;
    if (isFolderKey(key)) go({ bucket, prefix: key });
    else if (!selectionProblem(target.location, rules)) onPick(target.location.uri);
    else setError(selectionProblem(target.location, rules));
  };

  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setActive((i) => Math.min(rows.length - 1, i + 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setActive((i) => Math.max(0, i - 1));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      e.stopPropagation();
      if (isPathQuery(filter)) openTyped();
      else if (rows[active]) choose(rows[active]);
    } else if (e.key === 'Backspace' && !filter) {
      e.preventDefault();
      up();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    }
  };

  const crumbs = place.bucket
    ? place.prefix.split('/').filter(Boolean).map((part, i, all) => ({ name: part, prefix: `${all.slice(0, i + 1).join('/')}/` }))
    : [];
  const empty = listing && rows.length === 0
    ? filter.trim() && !isPathQuery(filter) ? texts.noMatches : 'buckets' in listing ? texts.noBuckets : texts.empty
    : null;

  return (
    <div className="secrets-picker" role="dialog" aria-label="S3 location picker" data-testid="s3-picker">
      <nav className="secrets-picker-crumbs" aria-label="Location">
        <button type="button" onClick={() => go({ bucket: null, prefix: '' })}>{texts.buckets}</button>
        {place.bucket && (
          <>
            <span>/</span>
            <button type="button" onClick={() => go({ bucket: place.bucket, prefix: '' })}>{place.bucket}</button>
          </>
        )}
        {crumbs.map((c) => (
          <span key={c.prefix}>
            <span>/</span>
            <button type="button" onClick={() => go({ bucket: place.bucket, prefix: c.prefix })}>{c.name}</button>
          </span>
        ))}
        <span className="secrets-picker-tools">
          <Button disabled={!place.bucket} onClick={up}>{texts.up}</Button>
          <Button onClick={() => {
            cache.current.delete(`${place.bucket ?? ''}\n${place.prefix}`);
            setRefreshes((n) => n + 1);
          }}>{texts.refresh}</Button>
        </span>
      </nav>
      <input ref={field} aria-label={texts.filter} placeholder={texts.filter} value={filter} spellCheck={false}
        onChange={(e) => {
          setFilter(e.target.value);
          setActive(0);
          setError(null);
        }}
        onKeyDown={onKey} />
      <ul className="secrets-picker-rows" role="listbox" aria-label="Entries">
        {!listing && !error && <li className="secrets-muted">{texts.listing}</li>}
        {error && <li className="secrets-field-error" role="alert">{error}</li>}
        {empty && <li className="secrets-muted">{empty}</li>}
        {rows.map((row, i) => (
          <li key={row.value} role="option" aria-selected={i === active}>
            <button type="button" disabled={!selectable(row)}
              className={['secrets-picker-row', i === active ? 'active' : '', selectable(row) ? '' : 'dimmed'].join(' ')}
              onMouseEnter={() => setActive(i)} onClick={() => choose(row)}>
              <span className="secrets-picker-kind">{row.kind === 'object' ? '▫' : '▸'}</span>
              <span className="secrets-picker-name">{row.name}</span>
              {row.size !== undefined && <span className="secrets-picker-size">{sizeText(row.size)}</span>}
            </button>
          </li>
        ))}
      </ul>
      <small className="secrets-muted">{texts.keys}</small>
      <footer className="secrets-picker-foot">
        <span className="secrets-picker-where">{place.bucket ? `s3://${place.bucket}/${place.prefix}` : texts.chooseBucket}</span>
        <Button onClick={onCancel}>{texts.cancel}</Button>
        {rules.pick !== 'object' && (
          <Button variant="primary" disabled={!place.bucket} onClick={() => onPick(`s3://${place.bucket}/${place.prefix}`)}>
            {texts.useFolder}
          </Button>
        )}
      </footer>
    </div>
  );
}
