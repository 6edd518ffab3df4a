import { RefreshCw } from 'lucide-react';
import { EmptyState, IconButton, ListHint, LoadingLine, Notice, ResourcePane, ScopeLine, SearchField, VirtualList } from '../../kit';
import { useResourceRoute } from '../../tabs/SplitHost';
import { dayFigures, functionRowLine } from './lambdaFormat';
import { m } from './messages';
import type { FunctionList, LambdaFunction } from './useFunctionList';

// The left pane: the profile's functions, filtered by the search text, each with its 24-hour
// figures once they are in.

const functionKey = (f: LambdaFunction) => f.arn;

export function FunctionListPane({ profile, functions, open }: { profile: string; functions: FunctionList; open: LambdaFunction | null }) {
  const { list, summaries, loading, error, text, setText, shown, region, load, choose } = functions;
  const route = useResourceRoute();

  let body;
  if (!profile) body = <ListHint>{m.chooseProfile}</ListHint>;
  else if (error && !list) body = <div style={{ padding: 10 }}><Notice>{error}</Notice></div>;
  else if (!list) body = <LoadingLine label={m.loading} />;
  else if (list.functions.length === 0) body = <EmptyState title={m.noFunctions} />;
  else if (shown.length === 0) body = <ListHint>{m.noMatch}</ListHint>;
  else
    body = (
      <VirtualList
        items={shown}
        itemKey={functionKey}
        label={m.paneTitle}
        rowHeight={44}
        itemClassName="lambda__item"
        selected={open?.arn ?? null}
        onOpen={choose}
        itemProps={(f) => ({ 'data-function': f.name, ...route(f.arn) })}
        renderItem={(f) => {
          const s = summaries.get(f.name);
          return (
            <>
              <span className="lambda__item-title">{f.name}</span>
              <span className="lambda__item-sub">
                <span>{functionRowLine(f)}</span>
                {s && <span className="lambda__item-figures" title={m.dayFiguresHint}>{m.dayFigures(dayFigures(s).invocations, dayFigures(s).errorRate)}</span>}
              </span>
            </>
          );
        }}
      />
    );

  return (
    <ResourcePane
      title={m.paneTitle}
      actions={<IconButton label={m.refresh} icon={<RefreshCw size={14} />} busy={loading} onClick={() => void load(true)} disabled={!profile} />}
      search={<SearchField label={m.filterLabel} value={text} onChange={setText} />}
      scope={<ScopeLine profile={profile} region={region} count={list?.functions.length} />}
    >
      {body}
    </ResourcePane>
  );
}
