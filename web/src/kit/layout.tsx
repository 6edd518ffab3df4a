import { Loader2, Search } from 'lucide-react';
import type { ReactNode } from 'react';
import { formatInteger } from '../lib/format';
import { useRegionUsed } from '../lib/profileRegions';
import { kitMessages } from './messages';
import { noticeActionFor } from './Notice';

export function Toolbar({ children, className }: { children?: ReactNode; className?: string }) {
  return <div className={['toolbar', className].filter(Boolean).join(' ')}>{children}</div>;
}

export function SearchField({ label, value, onChange, placeholder, className }: {
  label: string;
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  className?: string;
}) {
  return (
    <label className={['search-field', className].filter(Boolean).join(' ')}>
      <span className="sr-only">{label}</span>
      <Search size={13} aria-hidden />
      <input className="input" type="search" value={value} placeholder={placeholder ?? label} onChange={(e) => onChange(e.target.value)} />
    </label>
  );
}

export function ResourcePane({ title, label, actions, banner, search, scope, children }: {
  title: string;
  label?: string;
  actions?: ReactNode;
  banner?: ReactNode;
  search?: ReactNode;
  scope?: ReactNode;
  children?: ReactNode;
}) {
  return (
    <section className="resource-pane" aria-label={label ?? title}>
      <Toolbar>
        <h2>{title}</h2>
        {actions}
      </Toolbar>
      {banner}
      {(search || scope) && (
        <div className="resource-pane__filters">
          {search}
          {scope}
        </div>
      )}
      {children}
    </section>
  );
}

export function ResourceList({ children }: { children?: ReactNode }) {
  return (
    <div className="resource-list" aria-live="polite">
      {children}
    </div>
  );
}

export function ListHint({ children }: { children?: ReactNode }) {
  return <div className="list-hint">{children}</div>;
}

export function scopeLineText(profile: string | null | undefined, region: string | null | undefined, count?: number, more?: boolean): string {
  if (!profile) return kitMessages.selectProfile;
  let text = `${profile} · ${region || kitMessages.defaultRegion}`;
  if (count !== undefined) text += ` · ${formatInteger(count)}${more ? '+' : ''}`;
  return text;
}

export function ScopeLine({ profile, region, count, more }: { profile?: string | null; region?: string | null; count?: number; more?: boolean }) {
  const used = useRegionUsed(profile, region);
  return <div className="scope-line">{scopeLineText(profile, used, count, more)}</div>;
}

export function EmptyState({ title, description, icon, action }: { title: ReactNode; description?: ReactNode; icon?: ReactNode; action?: ReactNode }) {
  return (
    <div className="empty-state">
      {icon && <div className="empty-state__icon">{icon}</div>}
      <h3>{title}</h3>
      {description && <p>{description}</p>}
      {action ?? noticeActionFor(description)}
    </div>
  );
}

export function LoadingLine({ label }: { label: string }) {
  return (
    <div className="loading-line" role="status">
      <Loader2 size={14} className="spin" aria-hidden />
      {label}
    </div>
  );
}

export function StatusBar({ children }: { children?: ReactNode }) {
  return (
    <div className="status-bar" role="status">
      {children}
    </div>
  );
}
