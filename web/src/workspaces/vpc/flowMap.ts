// The flow map's drawing model: three columns (who opened the connection, the service, who
// answered) with one node per group and service, and links that carry the bytes of the drawn
// triples from a source group to a service and from a service to a target group. Also which
// groups, conversations and interfaces open a resource's details. Pure: no I/O.
import type { AddressClass, Classifier, Conversation, FlowTriple, InterfaceUsage, NetworkInterface } from './flowModel';

export type MapColumn = 0 | 1 | 2;

export interface MapNode {
  id: string;
  column: MapColumn;
  /** The address group (source and target columns) or the service name (middle column). */
  key: string;
  label: string;
  bytes: number;
}

export interface MapLink {
  source: number;
  target: number;
  value: number;
  requestBytes: number;
  replyBytes: number;
  sourceLabel: string;
  targetLabel: string;
  /** Who sent the request bytes: the source group, or "Callers" for a service's outgoing link. */
  sender: string;
}

export interface FlowMapModel { nodes: MapNode[]; links: MapLink[]; height: number }

export const NODE_WIDTH = 8;
export const NODE_GAP = 28;
const ROW_HEIGHT = 34;
const MIN_HEIGHT = 220;
const MAX_HEIGHT = 420;

/** The Sankey's nodes and links for the drawn triples, and the drawing's height. */
export function flowMapModel(triples: readonly FlowTriple[]): FlowMapModel {
  const nodes: MapNode[] = [];
  const index = new Map<string, number>();
  const node = (column: MapColumn, key: string, label: string) => {
    const id = `${['src', 'svc', 'dst'][column]}:${key}`;
    let at = index.get(id);
    if (at === undefined) {
      at = nodes.length;
      index.set(id, at);
      nodes.push({ id, column, key, label, bytes: 0 });
    }
    return at;
  };
  const links: MapLink[] = [];
  const linkIndex = new Map<string, MapLink>();
  const link = (source: number, target: number, t: FlowTriple) => {
    const key = `${source}>${target}`;
    let l = linkIndex.get(key);
    if (!l) {
      const from = nodes[source];
      l = { source, target, value: 0, requestBytes: 0, replyBytes: 0, sourceLabel: from.label, targetLabel: nodes[target].label, sender: from.column === 0 ? from.label : 'Callers' };
      linkIndex.set(key, l);
      links.push(l);
    }
    l.value += t.bytes;
    l.requestBytes += t.requestBytes;
    l.replyBytes += t.replyBytes;
  };
  for (const t of triples) {
    const s = node(0, t.source, t.sourceLabel);
    const v = node(1, t.service, t.service);
    const d = node(2, t.target, t.targetLabel);
    link(s, v, t);
    link(v, d, t);
    nodes[s].bytes += t.bytes;
    nodes[v].bytes += t.bytes;
    nodes[d].bytes += t.bytes;
  }
  const fullest = Math.max(0, ...([0, 1, 2] as const).map((c) => nodes.filter((n) => n.column === c).length));
  return { nodes, links, height: Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, fullest * ROW_HEIGHT)) };
}

/** A node's label as drawn: longer than 24 characters is cut to 23 and "…". */
export function cutLabel(label: string): string {
  return label.length > 24 ? `${label.slice(0, 23)}…` : label;
}

/** A peer's label split into its name and its bracketed part ("Peered VPC x (ops)" → "Peered VPC x", "(ops)"). */
export function peerLabelParts(label: string): { name: string; bracket: string } {
  const m = /^(.*?)\s*(\([^()]*\))\s*$/.exec(label);
  return m && m[1] ? { name: m[1], bracket: m[2] } : { name: label, bracket: '' };
}

const NOT_RESOURCES = new Set(['internet', 'dns', 'vpc-unknown', 'private-external']);

/** Whether an address class is a resource of the VPC whose details can be shown. */
export function opensDetails(c: AddressClass | undefined): c is AddressClass {
  return !!c && !NOT_RESOURCES.has(c.group) && c.kind !== 'peer' && !!c.interface;
}

/** The address class of every group the conversations touch, by group. */
export function groupClasses(conversations: readonly Conversation[], classify: Classifier): Map<string, AddressClass> {
  const out = new Map<string, AddressClass>();
  for (const c of conversations) {
    for (const a of [c.src, c.dst]) {
      const k = classify(a);
      if (!out.has(k.group)) out.set(k.group, k);
    }
  }
  return out;
}

export interface InterfaceRow extends InterfaceUsage {
  /** The VPC's interface of this id; none for an interface that no longer exists. */
  known?: NetworkInterface;
  /** The resource the row opens, when it is one. */
  resource?: AddressClass;
  /** Traffic relative to the busiest interface, 0 to 1. */
  share: number;
}

/** The interface table: the busiest interfaces with traffic, named by the VPC's interfaces. */
export function interfaceRows(usage: readonly InterfaceUsage[], interfaces: readonly NetworkInterface[], classify: Classifier, limit = 25): InterfaceRow[] {
  const byId = new Map(interfaces.map((i) => [i.id, i]));
  const shown = usage.filter((u) => u.bytes > 0 || u.flows > 0).slice(0, limit);
  const largest = shown.reduce((m, u) => Math.max(m, u.bytes), 0);
  return shown.map((u) => {
    const known = byId.get(u.id);
    const address = known ? [...known.privateIps, ...known.publicIps][0] : undefined;
    const k = address ? classify(address) : undefined;
    return { ...u, known, resource: opensDetails(k) ? k : undefined, share: largest > 0 ? u.bytes / largest : 0 };
  });
}

/** The conversation query answers at most this many rows: as many means the largest of more. */
export const CONVERSATION_LIMIT = 2000;
export const conversationsTruncated = (rows: readonly unknown[]) => rows.length >= CONVERSATION_LIMIT;
