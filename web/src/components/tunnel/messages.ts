// Texts of the tunnel gate and of the tunnel states it shows.

export const tunnelMessages = {
  connecting: 'Connecting',
  connected: 'Connected',
  reconnecting: 'Reconnecting',
  reconnectingAttempt: (n: number) => `Reconnecting (attempt ${n})`,
  stale: 'Stale',
  signIn: 'Sign in',
  stopped: 'Stopped',
  readFailed: 'Could not read the saved tunnels.',
  startFailed: 'Could not start the tunnel.',
  openTunnels: 'Open Tunnels',
  startTunnel: 'Start tunnel',
  starting: 'Starting…',
  connection: (name: string) => `${name} connection`,
  tunnelSelect: (name: string) => `${name} tunnel`,
  waitingTitle: 'Waiting for the tunnel',
  notRunningTitle: 'The tunnel is not running',
};

// Texts of the Kafka message helpers.
export const kafkaHelperMessages = {
  badList: 'Partitions are numbers or ranges separated by commas, like 0, 3-5.',
  backwards: (a: number, b: number) => `The range ${a}-${b} runs backwards.`,
  outside: (count: number) => `This topic has partitions 0-${count - 1}.`,
  tooLarge: 'That range is too large.',
  nullValue: '∅ null',
  base64: (size: string) => `base64 · ${size} B`,
  noTimestamp: '—',
  allPartitions: (n: string) => `all ${n} partitions are read`,
  empty: (tail: string) => `The topic has no keyed messages to learn from, so ${tail}.`,
  tooFewKeys: (tail: string) => `Recent messages use too few different keys to tell how keys map to partitions, so ${tail}.`,
  ambiguous: (tail: string) => `More than one partitioning scheme fits recent messages, so ${tail}.`,
  unknown: (tail: string) => `Couldn't tell how this topic assigns keys to partitions, so ${tail}.`,
};
