export interface Scope {
  profile: string;
  region: string;
}

export interface OpenRequest {
  id: string;
  nonce: number;
}

export function sameScope(a: Scope | null | undefined, b: Scope | null | undefined): boolean {
  return !!a && !!b && a.profile === b.profile && a.region === b.region;
}

/** "<profile>|<region>|<id>" for a scoped pane, else the bare id. */
export function routeKey(id: string, scope: Scope | null | undefined): string {
  return scope ? `${scope.profile}|${scope.region}|${id}` : id;
}
