import { useEffect, useMemo, useRef, useState } from 'react';
import { draftWriter, readDraft } from './logsModel';

// The Insights query and the search pattern being written, kept as a draft per profile and region.

export function useLogsDraft(profile: string, region: string) {
  const [query, setQuery] = useState(() => readDraft(profile, region).query);
  const [searchPattern, setSearchPattern] = useState(() => readDraft(profile, region).filter);

  // The draft belongs to the scope it was read for; edits go there, 500 ms after the last one.
  const drafts = useMemo(() => draftWriter(), []);
  const draftScope = useRef({ profile, region });
  useEffect(() => () => drafts.flush(), [drafts]);
  const editDraft = (next: { query?: string; filter?: string }) => {
    const q = next.query ?? query;
    const f = next.filter ?? searchPattern;
    if (next.query !== undefined) setQuery(q);
    if (next.filter !== undefined) setSearchPattern(f);
    drafts.edit(draftScope.current.profile, draftScope.current.region, { query: q, filter: f });
  };

  /** Writes out the former scope's draft and reads this one's. */
  const readScope = () => {
    drafts.flush();
    draftScope.current = { profile, region };
    const draft = readDraft(profile, region);
    setQuery(draft.query);
    setSearchPattern(draft.filter);
  };

  return { query, searchPattern, editDraft, readScope };
}

export type LogsDraft = ReturnType<typeof useLogsDraft>;
