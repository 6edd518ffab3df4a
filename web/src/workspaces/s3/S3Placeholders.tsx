import { Waypoints } from 'lucide-react';
import { Button, EmptyState, LoadingLine } from '../../kit';
import { badgeText, buttonLabel } from './mappingsModel';
import type { MappingsState } from './MappingsView';
import { m } from './messages';

// Small views of the S3 workspace's main pane: what it shows before a bucket is open, and the
// toolbar button with the open bucket's count of event mappings.

export function NoBucket({ opening, hasBuckets, profile, bucketsState, onRetry }: {
  opening: string | null;
  hasBuckets: boolean;
  profile: string;
  bucketsState: { loading: boolean; error: string | null };
  onRetry: () => void;
}) {
  return opening ? (
    <LoadingLine label={m.openingBucket(opening)} />
  ) : hasBuckets ? (
    <EmptyState title={m.selectBucket} description={m.selectBucketBody} />
  ) : profile && bucketsState.error ? (
    <EmptyState title={m.bucketsFailedTitle} description={<span role="alert">{bucketsState.error}</span>} action={<Button onClick={onRetry}>{m.retry}</Button>} />
  ) : profile && bucketsState.loading ? (
    <LoadingLine label={m.loadingBuckets(profile)} />
  ) : profile ? (
    <EmptyState title={m.noBucketsFound(profile)} />
  ) : (
    <EmptyState title={m.pickProfile} description={m.pickProfileBody} />
  );
}

export function MappingsButton({ state, onClick }: { state: MappingsState; onClick: () => void }) {
  return (
    <Button
      className={state.error && !state.data ? 's3-mapbutton s3-mapbutton--failed' : 's3-mapbutton'}
      isLoading={state.loading}
      aria-label={buttonLabel(state.data, !!state.error && !state.data)}
      onClick={onClick}
    >
      <Waypoints size={14} aria-hidden />
      {/* The badge's place is kept while there is no count yet, so that the button keeps its
          width as the mappings load and the buttons beside it do not move under the pointer. */}
      {state.data ? (
        <span className="count-badge">{badgeText(state.data.mappings.length)}</span>
      ) : (
        <span className="count-badge s3-mapbutton__slot" aria-hidden>0</span>
      )}
    </Button>
  );
}
