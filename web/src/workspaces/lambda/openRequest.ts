// Open requests name a function by its ARN (as the list rows and split panes hand it on), by a
// qualified ARN (version or alias, as Step Functions histories and event sources write it), or by
// its bare name. A qualifier is dropped: the workspace shows the function, not one version of it.

export interface FunctionRequest {
  name: string;
  /** The unqualified function ARN, when the request gave an ARN. */
  arn: string | null;
  /** The region the ARN names, when it names one. */
  region: string | null;
}

const NAME = /^[A-Za-z0-9_-]{1,64}$/;
const QUALIFIER = /^(\$LATEST|[A-Za-z0-9_-]{1,128})$/;

/** What an open request's id asks for; null when it names no Lambda function. */
export function parseFunctionRequest(id: string): FunctionRequest | null {
  const text = id.trim();
  if (text.startsWith('arn:')) {
    const parts = text.split(':');
    // arn:<partition>:lambda:<region>:<account>:function:<name>[:<qualifier>]
    if (parts.length !== 7 && parts.length !== 8) return null;
    const [, partition, service, region, account, kind, name, qualifier] = parts;
    if (!partition || service !== 'lambda' || !region || !/^\d{12}$/.test(account) || kind !== 'function') return null;
    if (!NAME.test(name) || (qualifier !== undefined && !QUALIFIER.test(qualifier))) return null;
    return { name, arn: parts.slice(0, 7).join(':'), region };
  }
  const [name, qualifier, ...rest] = text.split(':');
  if (rest.length || !NAME.test(name) || (qualifier !== undefined && !QUALIFIER.test(qualifier))) return null;
  return { name, arn: null, region: null };
}

/** The listed function an open request asks for; undefined while the list does not hold it. */
export function findRequested<T extends { name: string; arn: string }>(functions: readonly T[], id: string): T | undefined {
  const asked = parseFunctionRequest(id);
  if (!asked) return undefined;
  return asked.arn ? functions.find((f) => f.arn === asked.arn) : functions.find((f) => f.name === asked.name);
}
