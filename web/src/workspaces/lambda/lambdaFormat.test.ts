import { describe, expect, it } from 'vitest';
import {
  formatCodeSize,
  formatLambdaCount,
  formatLambdaDuration,
  formatLambdaRate,
  dayFigures,
  formatScannedBytes,
  functionMatches,
  functionRowLine,
  functionSubtitle,
  functionSummary,
  runtimeText,
  versionText,
} from './lambdaFormat';

const ARN = 'arn:aws:lambda:eu-west-1:123456789012:function:orders-api';

describe('Lambda number formats', () => {
  it.each([
    [null, '—'],
    [Number.NaN, '—'],
    [0, '0'],
    [999, '999'],
    [-999, '-999'],
    [2.25, '2.3'],
    [12.04, '12'],
    [1000, '1K'],
    [1234, '1.2K'],
    [-1234, '-1.2K'],
    [3_400_000, '3.4M'],
    [999_999, '1M'],
  ])('count %s is %s', (n, text) => {
    expect(formatLambdaCount(n)).toBe(text);
  });

  it.each([
    [undefined, '—'],
    [0, '0.0 ms'],
    [4.25, '4.3 ms'],
    [9.99, '10.0 ms'],
    [10, '10 ms'],
    [120.4, '120 ms'],
    [999.4, '999 ms'],
    [1000, '1.00 s'],
    [1250, '1.25 s'],
    [9999, '10.00 s'],
    [10_000, '10.0 s'],
    [12_540, '12.5 s'],
  ])('duration %s ms is %s', (ms, text) => {
    expect(formatLambdaDuration(ms)).toBe(text);
  });

  it.each([
    [null, '—'],
    [0, '0%'],
    [0.05, '<0.1%'],
    [0.1, '0.1%'],
    [2.5, '2.5%'],
    [9.94, '9.9%'],
    [10, '10%'],
    [33.333, '33%'],
    [100, '100%'],
  ])('rate %s is %s', (rate, text) => {
    expect(formatLambdaRate(rate)).toBe(text);
  });

  it.each([
    [0, '0 KB'],
    [1536, '2 KB'],
    [1024 * 1024 - 1, '1024 KB'],
    [1024 * 1024, '1.0 MB'],
    [5.25 * 1024 * 1024, '5.3 MB'],
    [1024 ** 3, '1.00 GB'],
    [2.5 * 1024 ** 3, '2.50 GB'],
  ])('scanned %d bytes is %s', (bytes, text) => {
    expect(formatScannedBytes(bytes)).toBe(text);
  });

  it.each([
    [0, '—'],
    [null, '—'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [2048, '2.0 KB'],
    [1536, '1.5 KB'],
    [1024 * 1024, '1.0 MB'],
    [52_428_800, '50.0 MB'],
    [1024 ** 3, '1.0 GB'],
  ])('code size %s is %s', (bytes, text) => {
    expect(formatCodeSize(bytes)).toBe(text);
  });
});

describe('Lambda function header', () => {
  const base = { name: 'orders-api', arn: ARN };

  it.each([
    [{ description: 'Takes orders', handler: 'index.handler' }, 'Takes orders'],
    [{ description: '', handler: 'index.handler' }, 'index.handler'],
    [{ description: '   ', handler: 'app.handler' }, 'app.handler'],
    [{ description: null, handler: null }, ARN],
    [{}, ARN],
  ])('subtitle of %j is %s', (facts, text) => {
    expect(functionSubtitle({ ...base, ...facts })).toBe(text);
  });

  it.each([
    [{ runtime: 'python3.12', packageType: 'Zip' }, 'python3.12'],
    [{ runtime: null, packageType: 'Image' }, 'Image'],
    [{ runtime: '', packageType: '' }, 'Unknown runtime'],
    [{}, 'Unknown runtime'],
  ])('runtime of %j is %s', (facts, text) => {
    expect(runtimeText({ ...base, ...facts })).toBe(text);
  });

  it.each([
    [{ version: '7' }, '7'],
    [{ version: null }, '$LATEST'],
    [{}, '$LATEST'],
  ])('version of %j is %s', (facts, text) => {
    expect(versionText({ ...base, ...facts })).toBe(text);
  });

  it.each([
    [
      'a zip function',
      { runtime: 'nodejs20.x', memorySize: 256, timeout: 30, architectures: ['x86_64'], version: '$LATEST', codeSize: 2048 },
      'eu-west-1',
      ['nodejs20.x', '256 MB', '30s', 'x86_64', '$LATEST', '2.0 KB', 'eu-west-1'],
    ],
    [
      'a container image on two architectures',
      { runtime: null, packageType: 'Image', memorySize: 1024, timeout: 900, architectures: ['arm64', 'riscv128'], version: '3', codeSize: 0 },
      'us-west-2',
      ['Image', '1024 MB', '900s', 'arm64, riscv128', '3', '—', 'us-west-2'],
    ],
    [
      'a function with nothing known',
      { memorySize: null, timeout: null, architectures: [], codeSize: null },
      '',
      ['Unknown runtime', '—', '—', '—', '$LATEST', '—', '—'],
    ],
  ])('the summary strip of %s', (_, facts, region, values) => {
    const strip = functionSummary({ ...base, ...facts }, region);
    expect(strip.map((s) => s.label)).toEqual(['Runtime', 'Memory', 'Timeout', 'Architecture', 'Version', 'Code size', 'Region']);
    expect(strip.map((s) => s.value)).toEqual(values);
  });
});

describe('Lambda function rows', () => {
  const fn = { name: 'Orders-API', arn: ARN, runtime: 'python3.12', version: null };

  it.each([
    ['', true],
    ['  ', true],
    ['orders', true],
    ['API', true],
    ['PYTHON', true],
    ['3.12', true],
    ['node', false],
    ['orders python', false],
  ])('the filter %j keeps it: %s', (text, kept) => {
    expect(functionMatches(fn, text)).toBe(kept);
  });

  it('an image without a runtime is not found by a runtime text', () => {
    expect(functionMatches({ name: 'image-fn', arn: ARN, runtime: null, packageType: 'Image' }, 'image')).toBe(true);
    expect(functionMatches({ name: 'thumbs', arn: ARN, runtime: null, packageType: 'Image' }, 'node')).toBe(false);
  });

  it.each([
    [{ runtime: 'python3.12', version: '4' }, 'python3.12 · 4'],
    [{ runtime: null, packageType: 'Image', version: null }, 'Image · $LATEST'],
    [{}, 'Unknown runtime · $LATEST'],
  ])('row line of %j is %s', (facts, text) => {
    expect(functionRowLine({ name: 'f', arn: ARN, ...facts })).toBe(text);
  });

  it.each([
    [{ invocations: 21_600, errors: 0, errorRate: 0 }, { invocations: '21.6K', errorRate: '0%' }],
    [{ invocations: 200, errors: 5, errorRate: 2.5 }, { invocations: '200', errorRate: '2.5%' }],
    [{ invocations: 0, errors: 2, errorRate: null }, { invocations: '0', errorRate: '—' }],
    [{ invocations: 4, errors: 1 }, { invocations: '4', errorRate: '25%' }],
  ])('24-hour figures of %j', (summary, figures) => {
    expect(dayFigures(summary)).toEqual(figures);
  });
});
