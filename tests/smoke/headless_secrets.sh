#!/usr/bin/env bash
# What a page sends to the log (console.warn and console.error go through log_client_event)
# reaches neither calderix.log nor the problem report with a secret in it: nine values in the
# shapes pages and AWS answers carry them, then report_problem through a stand-in xdg-open.
set -euo pipefail
bin=$1
src=$(cd "$(dirname "$0")/../.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state
export PATH="$src/tests/fakes/bin:$PATH" FAKE_XDG_OPEN_LOG=$home/xdg-open.log

secrets=(xmlSecretAccessKey9f3 xmlSessionToken7c1 secretStringValue4e2 dbPassValue8a6 apiKeyValue3d5
         cookieSessionValue2b8 pairFormPassword6f4 passphraseValue1c9 jwtPayloadSignature5e7)
messages=(
  "<Credentials><SecretAccessKey>${secrets[0]}</SecretAccessKey><SessionToken>${secrets[1]}</SessionToken></Credentials>"
  "{\"SecretString\":\"${secrets[2]}\"}"
  "DB_PASS=${secrets[3]}"
  "x-api-key: ${secrets[4]}"
  "Cookie: session=${secrets[5]}"
  "{\"name\": \"DB_PASSWORD\", \"value\": \"${secrets[6]}\"}"
  "passphrase=${secrets[7]}"
  "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiJ1c2VyIn0.${secrets[8]}"
)
quote() { python3 -c 'import json,sys; print(json.dumps(sys.argv[1]))' "$1"; }
for m in "${messages[@]}"; do
  "$bin" --invoke log_client_event "{\"level\":\"error\",\"message\":$(quote "$m")}" >/dev/null
done
"$bin" --invoke log_client_event '{"level":"warn","message":"RequestId: 4c3f0a8e-8f1e-4b5a-9c3d-2f6e7a8b9c0d"}' >/dev/null
"$bin" --invoke report_problem '{}' >/dev/null

log=$home/state/dev.calderix.Calderix/logs/calderix.log
[ -s "$log" ] || { echo "no application log at $log"; exit 1; }
[ -s "$FAKE_XDG_OPEN_LOG" ] || { echo "report_problem did not run the opener"; exit 1; }
report=$(python3 -c 'import sys,urllib.parse; print(urllib.parse.unquote(open(sys.argv[1]).read()))' "$FAKE_XDG_OPEN_LOG")
status=0
for s in "${secrets[@]}"; do
  if grep -q "$s" "$log"; then echo "FAILED: $s is in calderix.log"; status=1; fi
  if grep -q "$s" <<<"$report"; then echo "FAILED: $s is in the problem report"; status=1; fi
done
[ "$(grep -c '\[ui\]' "$log")" = 9 ] || { echo "FAILED: want 9 ui entries:"; cat "$log"; status=1; }
grep -q 'RequestId: 4c3f0a8e-8f1e-4b5a-9c3d-2f6e7a8b9c0d' <<<"$report" || { echo "FAILED: the request id is gone"; status=1; }
grep -q 'were checked for passwords' <<<"$report" || { echo "FAILED: no sentence on what was checked"; status=1; }
[ $status = 0 ] && echo "ok: nine secrets kept out of the log and the report"
exit $status
