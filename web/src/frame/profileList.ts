/** The title bar's profile list as list_aws_profiles answers it, and the choice it makes at start-up. */
import { frameMessages as m } from './messages';

export interface ProfileList {
  profiles: string[];
  /** The profile AWS_DEFAULT_PROFILE or AWS_PROFILE chooses, when the files declare it. */
  defaultProfile: string | null;
  /** The region each profile uses when none is chosen, for the profiles that have one. */
  regions: Record<string, string>;
  /** The configuration and credentials files searched. */
  files: string[];
  /** What was wrong with the files or the variables, one sentence each. */
  notes: string[];
}

const strings = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

export function readProfileList(answer: unknown): ProfileList {
  const a = (answer && typeof answer === 'object' ? answer : {}) as Record<string, unknown>;
  const profiles = strings(a.profiles);
  const chosen = typeof a.defaultProfile === 'string' && profiles.includes(a.defaultProfile) ? a.defaultProfile : null;
  const regions: Record<string, string> = {};
  if (a.regions && typeof a.regions === 'object') {
    for (const [p, r] of Object.entries(a.regions as Record<string, unknown>)) if (typeof r === 'string' && r && profiles.includes(p)) regions[p] = r;
  }
  return { profiles, defaultProfile: chosen, regions, files: strings(a.files), notes: strings(a.notes) };
}

/**
 * The profile to show after the list is read: the remembered one while the files still declare it,
 * else the environment's choice, else none. Undefined: keep what is shown.
 */
export function startingProfile(remembered: string | null, list: ProfileList): string | undefined {
  if (remembered && list.profiles.includes(remembered)) return undefined;
  if (list.defaultProfile) return list.defaultProfile;
  return remembered ? '' : undefined;
}

/** The picker's tooltip: what to do, or where nothing was found, then what was wrong. */
export function profilePickerTitle(list: ProfileList): string {
  const head = list.profiles.length ? m.switchProfile : list.files.length ? m.noProfilesIn(list.files) : m.noProfiles;
  return [head, ...list.notes].join('\n');
}
