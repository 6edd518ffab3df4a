import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../bridge';
import { setProfileRegions } from '../lib/profileRegions';
import { readSetting, writeSetting } from '../lib/storage';
import { LEGACY_ACCOUNTS_KEY, LEGACY_SETTINGS, legacyRecordIds } from './legacyS3';
import { frameMessages as m } from './messages';
import { LAST_PROFILE_KEY } from './navigation';
import { readProfileList, startingProfile, type ProfileList } from './profileList';
import type { useToast } from './Toasts';

/**
 * The AWS profiles and the one in use. Inside the shell they are discovered at start-up (saved S3
 * connections of the old format are dropped on the way) and the profile used last is taken again;
 * a switch is remembered. `onSwitch` (stable) runs on every switch, before the new profile is set.
 */
export function useProfiles({ inside, toast, onSwitch }: { inside: boolean; toast: ReturnType<typeof useToast>; onSwitch: () => void }) {
  const [profileList, setProfileList] = useState<ProfileList>(() => readProfileList(null));
  const profiles = profileList.profiles;
  const [discovered, setDiscovered] = useState(false);
  const [profile, setProfileState] = useState(() => readSetting(LAST_PROFILE_KEY) ?? '');

  const switchProfile = useCallback((p: string) => {
    onSwitch();
    setProfileState(p);
    writeSetting(LAST_PROFILE_KEY, p || null);
  }, [onSwitch]);

  const loadProfiles = useCallback(async (announce: boolean) => {
    try {
      const list = readProfileList(await invoke<unknown>('list_aws_profiles'));
      setProfileRegions(list.regions);
      setProfileList(list);
      if (announce) toast({ type: 'success', message: m.profilesFound(list.profiles.length) });
      return list;
    } catch (error) {
      if (announce) toast({ type: 'error', message: typeof error === 'string' ? error : m.profilesFailed });
      else console.error(m.couldNotDiscover, error);
      return null;
    }
  }, [toast]);

  // Alarm notifications and desktop widget pins the user switched on run from start-up, not
  // only once the Alarms or CloudWatch workspace opens. Pushed once the profiles are known.
  useEffect(() => {
    if (!inside || !discovered) return;
    let leave: (() => void) | null = null;
    let gone = false;
    void import('../background/follow')
      .then((settings) => {
        if (!gone) leave = settings.joinBackgroundSettings(profiles);
      })
      .catch((error) => console.error(error));
    return () => {
      gone = true;
      leave?.();
    };
  }, [inside, discovered, profiles]);

  // Start-up: discover profiles (and drop saved S3 connections of the old format).
  useEffect(() => {
    if (!inside) {
      setDiscovered(true);
      return;
    }
    const recordIds = legacyRecordIds(readSetting(LEGACY_ACCOUNTS_KEY));
    const legacy = recordIds.length
      ? invoke('remove_legacy_s3_accounts', { recordIds })
          .then(() => LEGACY_SETTINGS.forEach((key) => writeSetting(key, null)))
          .catch((error) => console.error(m.couldNotRemoveS3, error))
      : Promise.resolve();
    const names = loadProfiles(false);
    void Promise.all([legacy, names]).then(([, list]) => {
      setDiscovered(true);
      if (list) {
        const next = startingProfile(readSetting(LAST_PROFILE_KEY), list);
        if (next !== undefined) switchProfile(next);
      }
    });
  }, [inside, loadProfiles, switchProfile]);

  /** The profiles read again on the user's word, with a toast that says how it went. */
  const reloadProfiles = () => void loadProfiles(true).then((list) => list && setDiscovered(true));

  return { profileList, profiles, discovered, profile, switchProfile, reloadProfiles };
}
