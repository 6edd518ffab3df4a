#!/usr/bin/env bash
# Seeds a fresh dynalite with the tables the DynamoDB tests read, through the aws CLI and its botocore:
#   orders     pk (S) + sk (N); GSI byStatus (status S, createdAt N), LSI byTotal (pk, total N);
#              customer c1 has 30 orders (sk 1..30), c2 has 5
#   users      id (S) only; u1, u2
#   t-000 .. t-119, pk only (the table list pages)
# Usage: seed_dynalite.sh http://127.0.0.1:PORT
set -euo pipefail
url="$1"
export AWS_ACCESS_KEY_ID=AKIDDYNALITE AWS_SECRET_ACCESS_KEY=dynalite-secret AWS_DEFAULT_REGION=eu-west-1
ddb() { aws dynamodb --endpoint-url "$url" --output json "$@" >/dev/null; }

ddb create-table --table-name orders \
  --attribute-definitions AttributeName=pk,AttributeType=S AttributeName=sk,AttributeType=N \
    AttributeName=status,AttributeType=S AttributeName=createdAt,AttributeType=N AttributeName=total,AttributeType=N \
  --key-schema AttributeName=pk,KeyType=HASH AttributeName=sk,KeyType=RANGE \
  --global-secondary-indexes 'IndexName=byStatus,KeySchema=[{AttributeName=status,KeyType=HASH},{AttributeName=createdAt,KeyType=RANGE}],Projection={ProjectionType=ALL},ProvisionedThroughput={ReadCapacityUnits=5,WriteCapacityUnits=5}' \
  --local-secondary-indexes 'IndexName=byTotal,KeySchema=[{AttributeName=pk,KeyType=HASH},{AttributeName=total,KeyType=RANGE}],Projection={ProjectionType=ALL}' \
  --provisioned-throughput ReadCapacityUnits=5,WriteCapacityUnits=5
ddb create-table --table-name users --attribute-definitions AttributeName=id,AttributeType=S \
  --key-schema AttributeName=id,KeyType=HASH --billing-mode PAY_PER_REQUEST

# The items and the 120 list tables through botocore, the aws CLI's own client, in one process.
python3 - "$url" <<'PY'
import sys
import botocore.session
client = botocore.session.get_session().create_client("dynamodb", endpoint_url=sys.argv[1])
items = []
for customer, count in (("c1", 30), ("c2", 5)):
    for sk in range(1, count + 1):
        items.append({"pk": {"S": customer}, "sk": {"N": str(sk)},
                      "status": {"S": "paid" if sk % 2 else "open"}, "createdAt": {"N": str(1700000000 + sk)},
                      "total": {"N": f"{sk * 2.5}"}, "note": {"S": f"order {sk} of {customer}"},
                      "tags": {"SS": ["a", "b"]}, "raw": {"B": b"hi"},
                      "lines": {"L": [{"M": {"sku": {"S": "x"}, "qty": {"N": "1"}}}]}})
items.append({"pk": {"S": "c3"}, "sk": {"N": "1"}, "status": {"S": "paid"}, "createdAt": {"N": "1"}, "total": {"N": "0"}})
for i in range(0, len(items), 25):
    client.batch_write_item(RequestItems={"orders": [{"PutRequest": {"Item": it}} for it in items[i:i + 25]]})
for i in range(120):
    client.create_table(TableName=f"t-{i:03d}", AttributeDefinitions=[{"AttributeName": "pk", "AttributeType": "S"}],
                        KeySchema=[{"AttributeName": "pk", "KeyType": "HASH"}], BillingMode="PAY_PER_REQUEST")
PY
ddb put-item --table-name users --item '{"id":{"S":"u1"},"name":{"S":"Ada"},"active":{"BOOL":true},"gone":{"NULL":true}}'
ddb put-item --table-name users --item '{"id":{"S":"u2"},"name":{"S":"Grace"}}'
