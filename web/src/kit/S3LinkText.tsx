import { createContext, useContext, type ReactNode } from 'react';
import { findS3References } from '../lib/s3Links';

export interface S3LinkApi {
  open: (uri: string) => void;
  resolvePath?: (path: string, buckets: readonly string[]) => Promise<boolean>;
}

const S3LinkContext = createContext<S3LinkApi | null>(null);

export function S3LinkProvider({ value, children }: { value: S3LinkApi; children?: ReactNode }) {
  return <S3LinkContext.Provider value={value}>{children}</S3LinkContext.Provider>;
}

export function useS3Links(): S3LinkApi | null {
  return useContext(S3LinkContext);
}

/** Text with every S3 reference turned into a link, when a provider is present. */
export function S3LinkText({ text }: { text: string }) {
  const api = useS3Links();
  if (!api) return <>{text}</>;
  const matches = findS3References(text);
  if (matches.length === 0) return <>{text}</>;
  const parts: ReactNode[] = [];
  let at = 0;
  matches.forEach((m, i) => {
    if (m.start > at) parts.push(text.slice(at, m.start));
    const open = (e: React.SyntheticEvent) => {
      e.stopPropagation();
      e.preventDefault();
      api.open(m.uri);
    };
    parts.push(
      <a
        key={i}
        href="#"
        className="s3-link"
        title={`Open ${m.uri} in the S3 explorer`}
        onClick={open}
        onKeyDown={(e) => {
          if (e.key === 'Enter') open(e);
        }}
      >
        {m.text}
      </a>,
    );
    at = m.end;
  });
  if (at < text.length) parts.push(text.slice(at));
  return <>{parts}</>;
}
