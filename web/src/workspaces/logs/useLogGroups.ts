import { useCallback, useMemo, useState } from 'react';
import { errorText } from '../../commands/errorText';
import { useLatestRequest } from '../../lib/useLatestRequest';
import { logs } from './commands';
import { awsSearchFor, awsSearchText, loadedMatches, withGroupPage, type AwsSearch, type GroupsPage, type LogGroup } from './logsModel';
import { m } from './messages';

// The log groups of one profile and region, page by page, with the filter field over the loaded
// ones and the search it asks AWS for on Enter; a newer listing voids an older one's answer.

export function useLogGroups(profile: string, region: string) {
  const [groups, setGroups] = useState<LogGroup[] | null>(null);
  const [nextToken, setNextToken] = useState<string | null>(null);
  const [answeredRegion, setAnsweredRegion] = useState('');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [text, setText] = useState('');
  const [awsSearch, setAwsSearch] = useState<AwsSearch>(null);
  // The profile and region the shown list was read for.
  const [listFor, setListFor] = useState<string | null>(null);
  const requests = useLatestRequest();

  const load = useCallback(
    async (search: AwsSearch, token: string | null, force: boolean) => {
      if (!profile) return;
      const latest = requests.begin();
      setLoading(true);
      try {
        const page = (await logs.listGroups(profile, region, search, token, force)) as GroupsPage;
        if (!latest()) return;
        setGroups((old) => withGroupPage(old, page.groups, !!token));
        setNextToken(page.nextToken);
        setAnsweredRegion(page.region ?? '');
        setListFor(`${profile}\u0000${region}`);
        setError(null);
      } catch (e) {
        if (latest()) setError(errorText(e, m.listFailed));
      } finally {
        if (latest()) setLoading(false);
      }
    },
    [profile, region],
  );

  const searchText = awsSearchText(awsSearch);
  const shown = useMemo(() => (groups ? loadedMatches(groups, text, searchText) : []), [groups, text, searchText]);

  const runAwsSearch = () => {
    const search = awsSearchFor(text);
    setAwsSearch(search);
    void load(search, null, true);
  };
  const clearAwsSearch = () => {
    setAwsSearch(null);
    setText('');
    void load(null, null, true);
  };

  /** Forgets the list of the former scope. */
  const clear = () => {
    setGroups(null);
    setAnsweredRegion('');
    setListFor(null);
    setAwsSearch(null);
  };

  const loaded = (scopeProfile: string, scopeRegion: string) => listFor === `${scopeProfile}\u0000${scopeRegion}`;

  return { groups, nextToken, answeredRegion, loading, error, text, setText, awsSearch, shown, load, runAwsSearch, clearAwsSearch, clear, loaded };
}

export type LogGroups = ReturnType<typeof useLogGroups>;
