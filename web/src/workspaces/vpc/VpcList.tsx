import { ListHint, LoadingLine, Notice, StatusChip, VirtualList } from '../../kit';
import { m } from './messages';
import { chipOf, displayName, type Catalog, type Vpc } from './vpcModel';

// The body of the VPC pane: a hint, the loading line, the failure, or the list itself.

const vpcKey = (v: { id: string }) => v.id;

export function VpcList({ profile, catalog, loading, error, vpcs, filtered, selectedId, onOpen }: {
  profile: string;
  catalog: Catalog | null;
  loading: boolean;
  error: string | null;
  vpcs: Vpc[];
  filtered: Vpc[];
  selectedId: string | null;
  onOpen: (v: Vpc) => void;
}) {
  if (!profile) return <ListHint>{m.chooseProfile}</ListHint>;
  if (loading && !catalog) return <LoadingLine label={m.loadingList} />;
  if (error) return <Notice>{error}</Notice>;
  if (!vpcs.length) return <ListHint>{catalog ? m.noVpcs : m.needProfile}</ListHint>;
  if (!filtered.length) return <ListHint>{m.noMatch}</ListHint>;
  return (
    <VirtualList
      items={filtered}
      itemKey={vpcKey}
      label={m.paneTitle}
      rowHeight={48}
      className="vpc__list"
      itemClassName="vpc__row"
      selected={selectedId}
      onOpen={onOpen}
      renderItem={(v) => {
        const chip = chipOf(v);
        return (
          <>
            <span className="vpc__row-name">
              {displayName(v)}
              {v.isDefault && <span className="vpc__muted"> {m.defaultVpc}</span>}
            </span>
            <StatusChip tone={chip.tone}>{chip.text}</StatusChip>
            <span className="vpc__muted vpc__row-sub">
              {v.name ? `${v.id} · ` : ''}
              {v.cidrs[0] ?? ''}
            </span>
          </>
        );
      }}
    />
  );
}
