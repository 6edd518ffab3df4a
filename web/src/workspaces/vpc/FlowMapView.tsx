import { useMemo, useState } from 'react';
import { Sankey, Tooltip } from 'recharts';
import { SvgFocusRing } from '../../controls/SvgFocusRing';
import { formatBytes } from '../../lib/format';
import { flowTriples, type AddressClass, type Classifier, type Conversation } from './flowModel';
import { cutLabel, flowMapModel, groupClasses, NODE_GAP, NODE_WIDTH, opensDetails, peerLabelParts, type MapLink, type MapNode } from './flowMap';
import { m } from './messages';

// The flow map: a three-column Sankey of who opened connections, over which service, to whom.

const MARGIN = { top: 10, bottom: 10, left: 190, right: 200 };

interface NodeShape { x: number; y: number; width: number; height: number; index: number; payload: MapNode }
interface LinkShape {
  sourceX: number; targetX: number; sourceY: number; targetY: number;
  sourceControlX: number; targetControlX: number; linkWidth: number; index: number;
  payload: MapLink;
}

function FlowTooltip({ active, payload }: { active?: boolean; payload?: readonly { payload?: unknown }[] }) {
  // An entry's payload is the hovered link or node, wrapped once more by the chart.
  const raw = payload?.[0]?.payload as { payload?: unknown } | undefined;
  const item = (raw?.payload ?? raw) as Partial<MapLink> | undefined;
  // Links explain themselves; nodes carry their label already.
  if (!active || !item || item.sourceLabel === undefined) return null;
  return (
    <div className="vpc__tooltip" role="tooltip">
      <strong>{`${item.sourceLabel} → ${item.targetLabel}`}</strong>
      <div>{formatBytes(item.value ?? 0)}</div>
      <div className="vpc__muted">{m.sentGotBack(item.sender ?? '', formatBytes(item.requestBytes ?? 0), formatBytes(item.replyBytes ?? 0))}</div>
    </div>
  );
}

export function FlowMap({ conversations, classify, onResource }: { conversations: Conversation[]; classify: Classifier; onResource: (r: AddressClass) => void }) {
  const triples = useMemo(() => flowTriples(conversations, classify), [conversations, classify]);
  const model = useMemo(() => flowMapModel(triples.shown), [triples]);
  const classes = useMemo(() => groupClasses(conversations, classify), [conversations, classify]);
  const data = useMemo(() => ({ nodes: model.nodes, links: model.links }), [model]);
  const [hover, setHover] = useState<number | null>(null);

  if (!triples.shown.length) {
    return (
      <section className="vpc__section" aria-label={m.flowMap}>
        <h3>{m.flowMap}</h3>
        <p className="vpc__muted">{m.noAccepted}</p>
      </section>
    );
  }

  const renderNode = ({ x, y, width, height, payload: n }: NodeShape) => {
    const resource = n.column === 1 ? undefined : classes.get(n.key);
    const open = opensDetails(resource) ? () => onResource(resource) : undefined;
    const peer = resource?.kind === 'peer' ? peerLabelParts(n.label) : null;
    const left = n.column === 0;
    const tx = left ? x - 6 : x + width + 6;
    const cy = y + height / 2;
    return (
      <g
        data-node={n.id}
        role={open ? 'button' : undefined}
        aria-label={open ? n.label : undefined}
        tabIndex={open ? 0 : undefined}
        className={open ? 'vpc__sankey-node vpc__sankey-node--open' : 'vpc__sankey-node'}
        onClick={open}
        onKeyDown={(e) => open && (e.key === 'Enter' || e.key === ' ') && (e.preventDefault(), open())}
      >
        <rect x={x} y={y} width={width} height={Math.max(2, height)} rx={2} fill={n.column === 1 ? 'var(--text-secondary)' : 'var(--accent-blue)'} />
        {open && <SvgFocusRing measure={`${x} ${y} ${width} ${height} ${n.label}`} />}
        <text x={tx} y={peer ? cy - 2 : cy + 4} fontSize={11} textAnchor={left ? 'end' : 'start'} fill="var(--text-primary)">
          {cutLabel(peer ? peer.name : n.label)}
        </text>
        {peer && (
          <text x={tx} y={cy + 11} fontSize={10} textAnchor={left ? 'end' : 'start'} fill="var(--text-tertiary)">
            {`${peer.bracket} ${formatBytes(n.bytes)}`.trim()}
          </text>
        )}
      </g>
    );
  };

  const renderLink = ({ sourceX, targetX, sourceY, targetY, sourceControlX, targetControlX, linkWidth, index, payload: l }: LinkShape) => (
    <path
      d={`M${sourceX},${sourceY} C${sourceControlX},${sourceY} ${targetControlX},${targetY} ${targetX},${targetY}`}
      fill="none"
      stroke="var(--accent-blue)"
      strokeOpacity={hover === null ? 0.35 : hover === index ? 0.6 : 0.08}
      strokeWidth={Math.max(1, linkWidth)}
      data-link={`${l.sourceLabel}|${l.targetLabel}`}
      onMouseEnter={() => setHover(index)}
      onMouseLeave={() => setHover(null)}
    />
  );

  return (
    <section className="vpc__section" aria-label={m.flowMap}>
      <h3>{m.flowMap}</h3>
      <p className="vpc__muted">
        {m.flowMapHelp}
        {triples.hiddenCount > 0 ? m.hiddenPaths(triples.hiddenCount, formatBytes(triples.hiddenBytes)) : ''}
        {m.selectHint}
      </p>
      <div className="vpc__sankey-scroll">
        <div className="vpc__sankey" role="group" aria-label={m.flowMap} style={{ height: model.height }}>
          <Sankey
            width="100%"
            height={model.height}
            data={data}
            nodeWidth={NODE_WIDTH}
            nodePadding={NODE_GAP}
            margin={MARGIN}
            node={renderNode as never}
            link={renderLink as never}
          >
            <Tooltip content={<FlowTooltip />} isAnimationActive={false} />
          </Sankey>
        </div>
      </div>
    </section>
  );
}
