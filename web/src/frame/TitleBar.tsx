import { Globe, UserRound } from 'lucide-react';
import { ListPicker, Select } from '../kit';
import { PermissionStatusButton } from '../permissions';
import { UpdateButton } from '../updater';
import { regionOptions } from '../lib/regions';
import { frameMessages as m } from './messages';

function ProductMark() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden>
      <circle cx="8" cy="8" r="7" fill="none" stroke="var(--text-secondary)" strokeWidth="1.4" />
      <circle cx="8" cy="8" r="3.6" fill="none" stroke="var(--text-secondary)" strokeWidth="1.4" />
      <path d="M8 8 L8 1 A7 7 0 0 1 14.1 4.5 Z" fill="var(--brand-vermilion)" />
    </svg>
  );
}

export function TitleBar({ page, name, resource, showRegion, regionText, region, contextRegion, profiles, profileTitle, profile, onRegion, onProfile, zoomFactor, insideShell, bucketPicker }: {
  page: string | null;
  name: string;
  resource: string;
  showRegion: boolean;
  regionText: string | null;
  region: string;
  contextRegion: string | null;
  profiles: readonly string[];
  /** The picker's tooltip; by default whether there are profiles to switch to. */
  profileTitle?: string;
  profile: string;
  onRegion: (region: string) => void;
  onProfile: (profile: string) => void;
  zoomFactor: number;
  insideShell: boolean;
  /** S3's bucket picker: one option per bucket, the chosen one and the choice. */
  bucketPicker?: { options: { value: string; label: string }[]; value: string; onChange: (value: string) => void } | null;
}) {
  const regionFirst = !region && contextRegion ? m.profileDefaultRegion(contextRegion) : m.profileDefault;
  return (
    <header className="titlebar" data-drag-region style={{ paddingLeft: insideShell ? 10 / zoomFactor : 10 }}>
      <div className="titlebar__crumbs">
        <span className="titlebar__brand">
          <ProductMark />
          Calderix
        </span>
        <span className="titlebar__sep">/</span>
        {page ? (
          <span>{page}</span>
        ) : (
          <>
            <span>{name}</span>
            {!bucketPicker && (
              <>
                <span className="titlebar__sep">/</span>
                <span className="titlebar__resource" data-testid="title-resource">{resource}</span>
              </>
            )}
          </>
        )}
      </div>
      <div className="titlebar__context" role="group" aria-label={m.awsContext}>
        {bucketPicker && !page && (
          <ListPicker
            label={m.bucket}
            value={bucketPicker.value}
            onChange={bucketPicker.onChange}
            placeholder={m.selectBucket}
            disabled={bucketPicker.options.length === 0}
            options={bucketPicker.options}
          />
        )}
        {showRegion && (
          <Select
            label={m.region}
            // A globe and a person tell the region from the profile beside it: "Profile default ·
            // eu-west-1" is the region the profile chose, not a second profile.
            icon={<Globe size={13} aria-hidden />}
            value={region}
            onChange={onRegion}
            options={[{ value: '', label: regionFirst }, ...regionOptions()]}
            mono
          />
        )}
        {regionText !== null && (
          <span className="titlebar__static" title={m.regionFromConnection}>
            {regionText}
          </span>
        )}
        <Select
          label={m.profile}
          icon={<UserRound size={13} aria-hidden />}
          value={profile}
          onChange={onProfile}
          title={profileTitle ?? (profiles.length ? m.switchProfile : m.noProfiles)}
          options={[{ value: '', label: m.selectProfile }, ...profiles.map((p) => ({ value: p, label: p }))]}
        />
        <PermissionStatusButton />
        <UpdateButton />
      </div>
    </header>
  );
}
