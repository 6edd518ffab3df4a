const WIDTHS = ['60%', '40%', '50%', '75%', '40%', '66%', '50%', '60%'];

export function Shimmer({ className, style }: { className?: string; style?: React.CSSProperties }) {
  return <div className={['shimmer', className].filter(Boolean).join(' ')} style={{ height: className?.includes('h-full') ? '100%' : 10, ...style }} aria-hidden />;
}

export function SkeletonRows({ label, rows = 6, icon = true, detail = false }: { label: string; rows?: number; icon?: boolean; detail?: boolean }) {
  return (
    <div role="status" aria-busy="true">
      <span className="sr-only">{label}</span>
      {Array.from({ length: rows }, (_, i) => (
        <div key={i} className="skeleton-row" aria-hidden>
          {icon && <Shimmer style={{ width: 14, height: 14 }} />}
          <div className="skeleton-row__lines">
            <Shimmer style={{ width: WIDTHS[i % WIDTHS.length] }} />
            {detail && <Shimmer style={{ width: '30%', height: 8 }} />}
          </div>
        </div>
      ))}
    </div>
  );
}
