const BARE = /^[A-Za-z0-9_.@:+/-]+$/;

/** Quotes a value for a POSIX shell, leaving plain words bare. */
export function shellQuote(value: string): string {
  return BARE.test(value) ? value : `'${value.replace(/'/g, `'\\''`)}'`;
}

export function ssmCommandLine(instance: string, profile: string, region: string): string {
  return `aws ssm start-session --target ${instance} --profile ${shellQuote(profile)} --region ${shellQuote(region)}`;
}

export function ecsLogStreamName(prefix: string, container: string, taskArn: string): string {
  return `${prefix}/${container}/${taskArn.slice(taskArn.lastIndexOf('/') + 1)}`;
}

export function mskSupportsTopicApi(cluster: { kind?: string; kafkaVersion?: string | null }): boolean {
  if (cluster.kind !== 'provisioned') return false;
  const m = /^(\d+)\.(\d+)/.exec(cluster.kafkaVersion ?? '');
  if (!m) return false;
  const major = Number(m[1]);
  const minor = Number(m[2]);
  return major > 3 || (major === 3 && minor >= 6);
}
