// The Records view's filters and rows: what the user typed, checked before any query runs, and the
// raw records read into what the table shows. Pure: no I/O.
import { protocolName, serviceName, num, type Classifier, type NetworkInterface } from './flowModel';
import { m } from './messages';

export interface RecordFilterInput { action: string; port: string; address: string }
export interface VpcFlowFilters { action?: string; port?: number; address?: string }
export interface RecordFilterCheck { portIssue: string | null; addressIssue: string | null; filters: VpcFlowFilters | null }

const PORT = /^\d{1,5}$/;
const ADDRESS = /^[0-9a-fA-F.:]{1,45}$/;

/** The typed filters checked; `filters` is null while a check fails. Empty fields set no filter. */
export function checkRecordFilters(input: RecordFilterInput): RecordFilterCheck {
  const port = input.port.trim();
  const address = input.address.trim();
  const portIssue = port !== '' && !(PORT.test(port) && Number(port) <= 65535) ? m.portInvalid : null;
  const addressIssue = address !== '' && !ADDRESS.test(address) ? m.addressInvalid : null;
  if (portIssue || addressIssue) return { portIssue, addressIssue, filters: null };
  const filters: VpcFlowFilters = {};
  if (input.action === 'ACCEPT' || input.action === 'REJECT') filters.action = input.action;
  if (port !== '') filters.port = Number(port);
  if (address !== '') filters.address = address;
  return { portIssue, addressIssue, filters };
}

export interface RecordRow {
  key: number;
  /** Epoch milliseconds, or null when the record's time is not readable. */
  time: number | null;
  action: string;
  src: string;
  srcLabel: string;
  dst: string;
  dstLabel: string;
  srcPort: string;
  dstPort: string;
  /** The destination port's service name, when it says more than the protocol and port. */
  dstService: string;
  protocol: string;
  bytes: number;
  packets: number;
  interfaceId: string;
  interfaceLabel: string;
}

/** A record's "@timestamp" ("YYYY-MM-DD HH:MM:SS.mmm", UTC) as epoch milliseconds. */
export function recordTime(text: string | undefined): number | null {
  if (!text) return null;
  const t = Date.parse(`${text.trim().replace(' ', 'T')}Z`);
  return Number.isFinite(t) ? t : null;
}

export function recordRows(rows: readonly Record<string, string>[], classify: Classifier, interfaces: readonly NetworkInterface[]): RecordRow[] {
  const byId = new Map(interfaces.map((i) => [i.id, i]));
  return rows.map((r, key) => {
    const protocol = num(r.protocol);
    const dstPort = r.dstport ?? '';
    const service = dstPort !== '' ? serviceName(num(dstPort), protocol) : '';
    const plain = service === protocolName(protocol) || service === `${protocolName(protocol)} ${num(dstPort)}`;
    const src = r.srcaddr ?? '';
    const dst = r.dstaddr ?? '';
    const interfaceId = r.interfaceid ?? '';
    return {
      key,
      time: recordTime(r['@timestamp']),
      action: r.action ?? '',
      src,
      srcLabel: src ? classify(src).label : '',
      dst,
      dstLabel: dst ? classify(dst).label : '',
      srcPort: r.srcport ?? '',
      dstPort,
      dstService: plain ? '' : service,
      protocol: r.protocol === undefined || r.protocol === '' ? '' : protocolName(protocol),
      bytes: num(r.bytes),
      packets: num(r.packets),
      interfaceId,
      interfaceLabel: byId.get(interfaceId)?.resourceLabel ?? '',
    };
  });
}
