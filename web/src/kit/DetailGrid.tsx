import type { ReactNode } from 'react';
import { S3LinkText } from './S3LinkText';

export interface DetailItem {
  label: string;
  value: ReactNode;
  title?: string;
  mono?: boolean;
}

export function DetailGrid({ items, columns = 1 }: { items: readonly DetailItem[]; columns?: 1 | 2 | 3 | 4 }) {
  return (
    <dl className={`detail-grid detail-grid--${columns}`}>
      {items.map((item) => (
        <div key={item.label} style={{ minWidth: 0 }}>
          <dt>{item.label}</dt>
          <dd className={item.mono ? 'mono' : undefined} title={item.title}>
            {typeof item.value === 'string' ? <S3LinkText text={item.value} /> : item.value}
          </dd>
        </div>
      ))}
    </dl>
  );
}

export function DetailSection({ title, actions, children }: { title: ReactNode; actions?: ReactNode; children?: ReactNode }) {
  return (
    <section className="detail-section">
      <div className="detail-section__head">
        <h3>{title}</h3>
        {actions}
      </div>
      <div className="detail-section__body">{children}</div>
    </section>
  );
}
