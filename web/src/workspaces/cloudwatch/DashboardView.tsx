import { Copy, Download, Plus, RefreshCw, Star, Trash2 } from 'lucide-react';
import CopyTitle from '../../controls/CopyTitle';
import RefreshControl from '../../controls/RefreshControl';
import { Button, EmptyState, IconButton, LoadingLine, Notice, SegmentedControl, StatusChip } from '../../kit';
import type { NewWidgetPin } from '../../background/widgetPins';
import { formatMoment, formatTimeOfDay } from '../../lib/format';
import { removeWidget } from './dashboardBody';
import { DashboardGrid } from './DashboardGrid';
import { m } from './messages';
import type { Opened, OpenDashboard } from './useOpenDashboard';

// The open dashboard: its head, the time range and actions, and its widgets.

export function DashboardView({ opened, profile, view, refresh, copied, onCopy, onAddWidget, onStar, onUnstar, onSaveCopy, onResync, onExport, onDelete, onReplaceBody, onOpenAlarm, onPin }: {
  opened: Opened;
  profile: string;
  view: OpenDashboard;
  refresh: { interval: number; onIntervalChange: (seconds: number) => void };
  copied: boolean;
  onCopy: () => void;
  onAddWidget: () => void;
  onStar: () => void;
  onUnstar: (id: string) => void;
  onSaveCopy: (body: string) => void;
  onResync: () => void;
  onExport: () => void;
  onDelete: () => void;
  onReplaceBody: (body: string) => void;
  onOpenAlarm?: (profile: string, region: string, name: string) => void;
  onPin: (pin: NewWidgetPin | null) => void;
}) {
  const { title, local, body, bodyRegion, parsed, openedRef, openedFavourite, refreshedAt, refreshWidgets, choices, range, setRangeValue, end, pinRemoved } = view;
  return (
    <div className="cw-dashboard" data-open-dashboard={title}>
      <div className="cw-dashboard__head">
        <CopyTitle value={title} copies={opened.kind === 'pin' ? [{ label: m.metricCopy, value: opened.copy }] : []} />
        <StatusChip tone={local ? 'info' : 'neutral'}>{local ? m.chipLocal : opened.kind === 'pin' ? m.chipPin : m.chipAws}</StatusChip>
        <span className="spacer" />
        {refreshedAt && <span className="cw-dashboard__updated">{m.updated(formatTimeOfDay(refreshedAt))}</span>}
        <RefreshControl label={m.refreshWidgets} onRefresh={refreshWidgets} disabled={body === null} interval={refresh.interval} onIntervalChange={refresh.onIntervalChange} scopeHint={m.refreshHint} />
      </div>
      <div className="cw-dashboard__toolbar">
        <SegmentedControl
          label={m.timeRange}
          value={range.value}
          options={choices.map((c) => ({ value: c.value, label: c.label, title: c.saved ? m.savedRange : undefined }))}
          onChange={(v) => {
            setRangeValue(v);
            refreshWidgets();
          }}
        />
        <span className="spacer" />
        {local && <Button onClick={onAddWidget}><Plus size={13} aria-hidden /> {m.addWidget}</Button>}
        {openedRef && (
          <IconButton
            label={openedFavourite ? m.unstar : m.star}
            pressed={!!openedFavourite}
            icon={<Star size={14} fill={openedFavourite ? 'currentColor' : 'none'} />}
            onClick={() => (openedFavourite ? onUnstar(openedFavourite.id) : onStar())}
          />
        )}
        {opened.kind === 'aws' && body !== null && (
          <Button onClick={() => onSaveCopy(body)}>{m.saveCopy}</Button>
        )}
        <IconButton
          label={copied ? m.copiedJson : m.copyJson}
          icon={<Copy size={14} />}
          disabled={body === null}
          onClick={onCopy}
        />
        {local?.source && (
          <IconButton label={m.resync(local.source.fileName, formatMoment(local.source.syncedMs, 'numericDateTime'))} icon={<RefreshCw size={14} />} onClick={onResync} />
        )}
        <IconButton label={m.exportDashboard} icon={<Download size={14} />} disabled={body === null} onClick={onExport} />
        {local && <IconButton label={m.deleteDashboard} icon={<Trash2 size={14} />} onClick={onDelete} />}
      </div>
      {opened.kind === 'aws' && opened.error ? (
        <Notice>{opened.error}</Notice>
      ) : pinRemoved ? (
        <EmptyState title={m.pinRemovedTitle} description={m.pinRemovedBody} />
      ) : !parsed ? (
        <LoadingLine label={m.opening} />
      ) : (
        <DashboardGrid
          widgets={parsed.widgets}
          profile={profile}
          region={bodyRegion}
          start={end - range.ms}
          end={end}
          editable={!!local}
          onRemove={(i) => body !== null && onReplaceBody(removeWidget(body, i))}
          onOpenAlarm={onOpenAlarm}
          onPin={onPin}
        />
      )}
    </div>
  );
}
