// S3 references inside free text: s3:// URIs, S3 ARNs and the two https forms.

const BUCKET = '[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]';
const PATH = `[^\\s"'\`<>\\\\?#]*[^\\s"'\`<>\\\\?#.,;:)\\]}]`;
const REGION = '(?:[.-](?:dualstack\\.)?[a-z]{2}(?:-gov)?-[a-z]+-\\d)?';

const FORMS = [
  `s3://(${BUCKET})(?:/(${PATH})?)?`,
  `arn:aws[a-z-]*:s3:::(${BUCKET})(?:/(${PATH}))?`,
  `https://(${BUCKET})\\.s3${REGION}\\.amazonaws\\.com(?:\\.cn)?(?:/(${PATH}))?`,
  `https://s3${REGION}\\.amazonaws\\.com(?:\\.cn)?/(${BUCKET})(?:/(${PATH}))?`,
];

export function s3Pattern(): RegExp {
  return new RegExp(FORMS.map((f) => `(${f})`).join('|'), 'gi');
}

export interface S3Match {
  start: number;
  end: number;
  text: string;
  uri: string;
}

function decodePath(path: string): string {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

/** Every S3 reference in the text with its normalised s3:// URI. */
export function findS3References(text: string): S3Match[] {
  if (!/s3/i.test(text)) return [];
  const out: S3Match[] = [];
  for (const m of text.matchAll(s3Pattern())) {
    // Groups: form 1 = 1..3, form 2 = 4..6, form 3 = 7..9, form 4 = 10..12.
    let bucket: string;
    let path: string | undefined;
    let slash: boolean;
    if (m[1]) {
      bucket = m[2];
      path = m[3];
      slash = m[1].length > `s3://${m[2]}`.length;
    } else if (m[4]) {
      bucket = m[5];
      path = m[6];
      slash = path !== undefined;
    } else if (m[7]) {
      bucket = m[8];
      path = m[9] === undefined ? undefined : decodePath(m[9]);
      slash = m[9] !== undefined;
    } else {
      bucket = m[11];
      path = m[12] === undefined ? undefined : decodePath(m[12]);
      slash = m[12] !== undefined;
    }
    const uri = `s3://${bucket.toLowerCase()}${slash ? `/${path ?? ''}` : ''}`;
    out.push({ start: m.index ?? 0, end: (m.index ?? 0) + m[0].length, text: m[0], uri });
  }
  return out;
}

// ---- relative paths inside code: quoted strings that look like keys ----

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** Whether a quoted string's text may be a relative object path. */
export function looksLikeRelativePath(text: string): boolean {
  if (!text || text.length > 1_024 || /[\s"'<>|]/.test(text)) return false;
  // At least one "/" that is not the last character.
  const inner = text.slice(0, -1);
  if (!inner.includes('/')) return false;
  if (SCHEME.test(text)) return false;
  return findS3References(text).length === 0;
}

/** The quoted relative paths of a line: the span of each path (inside its quotes) and its text. */
export function relativePathsIn(line: string): { start: number; end: number; path: string }[] {
  const out: { start: number; end: number; path: string }[] = [];
  for (const m of line.matchAll(/"([^"\n]*)"|'([^'\n]*)'/g)) {
    const path = m[1] ?? m[2] ?? '';
    if (!looksLikeRelativePath(path)) continue;
    const start = (m.index ?? 0) + 1;
    out.push({ start, end: start + path.length, path });
  }
  return out;
}

const BUCKET_KEYS = ['bucket', 'bucket_name', 'bucketName', 'Bucket', 'BucketName', 's3_bucket'];
const VALID_BUCKET = /^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/;

/** The bucket names a document gives under the usual JSON keys, in its first 1,000,000 characters. */
export function documentBuckets(text: string): string[] {
  const head = text.slice(0, 1_000_000);
  const found = new Set<string>();
  const keys = BUCKET_KEYS.map((k) => k.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')).join('|');
  for (const m of head.matchAll(new RegExp(`"(?:${keys})"\\s*:\\s*"([^"]*)"`, 'g'))) {
    if (VALID_BUCKET.test(m[1])) found.add(m[1]);
  }
  return [...found];
}
