import { describe, expect, it } from 'vitest';
import { classifier, type NetworkInterface } from './flowModel';
import { checkRecordFilters, recordRows, recordTime } from './records';

const PORT = 'Port must be a number from 0 to 65535.';
const ADDRESS = 'Address accepts digits, a–f, dots and colons (for example 10.20. or 52.4.88.130).';

describe('record filters', () => {
  it.each([
    // action, port, address → port issue, address issue, filters sent
    ['', '', '', null, null, {}],
    ['ACCEPT', '443', '10.20.11.', null, null, { action: 'ACCEPT', port: 443, address: '10.20.11.' }],
    ['REJECT', ' 0 ', ' 52.4.88.130 ', null, null, { action: 'REJECT', port: 0, address: '52.4.88.130' }],
    ['', '65535', 'fd12:ABCD::', null, null, { port: 65535, address: 'fd12:ABCD::' }],
    ['', '70000', '', PORT, null, null],
    ['', '65536', '', PORT, null, null],
    ['', '000443', '', PORT, null, null],
    ['', '-1', '', PORT, null, null],
    ['', '4.5', '', PORT, null, null],
    ['', '1e3', '', PORT, null, null],
    ['', '', '10.0.0.0/16', null, ADDRESS, null],
    ['', '', '10.0.0.1" or 1=1', null, ADDRESS, null],
    ['', '', 'g.1', null, ADDRESS, null],
    ['', '', '1'.repeat(45), null, null, { address: '1'.repeat(45) }],
    ['', '', '1'.repeat(46), null, ADDRESS, null],
    ['', '99999', 'x', PORT, ADDRESS, null],
    ['ANY', '', '', null, null, {}],
  ])('action %j, port %j, address %j', (action, port, address, portIssue, addressIssue, filters) => {
    expect(checkRecordFilters({ action, port, address })).toEqual({ portIssue, addressIssue, filters });
  });
});

describe('record rows', () => {
  const db: NetworkInterface = { id: 'eni-db', privateIps: ['10.0.2.50'], publicIps: [], resourceKind: 'rds', resourceLabel: 'RDS database' };
  const classify = classifier([db], ['10.0.0.0/16'], []);

  it('reads the time as UTC and names both ends, the service and the interface', () => {
    const [accepted, rejected, gone] = recordRows([
      { '@timestamp': '2024-05-01 12:03:04.000', action: 'ACCEPT', srcaddr: '10.0.1.10', dstaddr: '10.0.2.50', srcport: '49152', dstport: '5432', protocol: '6', bytes: '2048', packets: '4', interfaceid: 'eni-db' },
      { '@timestamp': 'not a time', action: 'REJECT', srcaddr: '45.1.1.1', dstaddr: '10.0.2.50', srcport: '5000', dstport: '8125', protocol: '17', bytes: 'x', packets: '1', interfaceid: 'eni-gone' },
      { action: 'ACCEPT', srcaddr: '10.0.1.10', dstaddr: '8.8.8.8', dstport: '0', protocol: '1' },
    ], classify, [db]);
    expect(accepted).toMatchObject({ time: Date.UTC(2024, 4, 1, 12, 3, 4), src: '10.0.1.10', srcLabel: 'Other in this VPC', dstLabel: 'RDS database', srcPort: '49152', dstPort: '5432', dstService: 'PostgreSQL', protocol: 'TCP', bytes: 2048, packets: 4, interfaceLabel: 'RDS database' });
    expect(rejected).toMatchObject({ time: null, action: 'REJECT', srcLabel: 'Internet', dstService: '', protocol: 'UDP', bytes: 0, interfaceId: 'eni-gone', interfaceLabel: '' });
    expect(gone).toMatchObject({ time: null, dstService: '', protocol: 'ICMP', srcPort: '', interfaceId: '' });
  });

  it.each([
    ['2024-05-01 00:00:00.000', Date.UTC(2024, 4, 1)],
    ['2024-12-31 23:59:59', Date.UTC(2024, 11, 31, 23, 59, 59)],
    ['', null],
    [undefined, null],
  ])('time %j', (text, expected) => expect(recordTime(text)).toBe(expected));
});
