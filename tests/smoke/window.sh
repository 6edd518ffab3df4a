#!/usr/bin/env bash
# The real window under Xvfb: `calderix --smoke` on a fresh home folder. Usage: window.sh CALDERIX [NODE]
# The home folder holds the AWS profile "test" with a key the fake AWS endpoint knows, and every
# AWS endpoint points at that fake, so the window's EC2 and ECS workspaces list their resources.
set -euo pipefail
bin=$1
node=${2:-node}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
home=$(mktemp -d)
fake_pid=
cleanup() {
  if [ -n "$fake_pid" ]; then kill "$fake_pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

# The fake prints "listening PORT" once it listens; wait for that line with a deadline.
coproc FAKE { cd "$here/../.." && exec "$node" tests/fakes/aws/server.mjs --port 0; }
fake_pid=$FAKE_PID
url=
while IFS= read -r -t 30 -u "${FAKE[0]}" line; do
  if [[ $line == listening\ * ]]; then
    url=http://127.0.0.1:${line#listening }
    break
  fi
done
if [ -z "$url" ]; then
  echo "smoke: FAIL the fake AWS endpoint did not start within 30 seconds" >&2
  exit 1
fi

mkdir -p "$home/.aws"
printf '[profile test]\nregion = eu-west-1\n' >"$home/.aws/config"
printf '[test]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n' >"$home/.aws/credentials"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_DATA_HOME=$home/data
unset AWS_CONFIG_FILE AWS_SHARED_CREDENTIALS_FILE AWS_PROFILE AWS_DEFAULT_PROFILE AWS_REGION AWS_DEFAULT_REGION \
  AWS_ACCESS_KEY_ID AWS_SECRET_ACCESS_KEY AWS_SESSION_TOKEN
export AWS_ENDPOINT_URL=$url AWS_ENDPOINT_URL_EC2=$url

# Pictures of the S3 views (CALDERIX_SMOKE_SHOTS and CALDERIX_SMOKE_SCENES=tests/smoke/s3_scenes.js):
# a seeded s3rver behind a profile "s3" with the key pair s3rver checks.
if [ -n "${CALDERIX_SMOKE_SCENES:-}" ]; then
  world_out=$home/s3-world.out
  (cd "$here/../.." && exec "$node" tests/smoke/s3_world.mjs) >"$world_out" 2>&1 &
  world_pid=$!
  trap 'kill "$world_pid" 2>/dev/null || true; cleanup' EXIT
  for _ in $(seq 300); do
    grep -q '^listening ' "$world_out" 2>/dev/null && break
    sleep 0.1
  done
  s3_url=$(sed -n 's/^listening //p' "$world_out")
  if [ -z "$s3_url" ]; then
    echo "smoke: FAIL the S3 pictures' s3rver did not start: $(cat "$world_out")" >&2
    exit 1
  fi
  printf '[profile s3]\nregion = eu-west-1\n' >>"$home/.aws/config"
  printf '[s3]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n' >>"$home/.aws/credentials"
  export AWS_ENDPOINT_URL_S3=$s3_url
fi
# A 1366x768 screen: the window fills it, and at the default zoom of 1.15 the page lays out
# 1188x668 CSS pixels, where the workspaces' layout check (shared with the page flows) runs.
export CALDERIX_SMOKE_LAYOUT_CHECK=$here/../pages/layout_check.mjs
xvfb-run -a -s "-screen 0 1366x768x24" "$bin" --smoke
