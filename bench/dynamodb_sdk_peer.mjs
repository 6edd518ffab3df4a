// The peer of dynamodb_scan_bench: the Node AWS SDK's DynamoDB client against the same dynalite.
//   node bench/dynamodb_sdk_peer.mjs seed <endpoint> <table> <count>   creates and fills the table
//   node bench/dynamodb_sdk_peer.mjs scan <endpoint> <table> <page>    -> {"ms", "items", "pages", "rssKiB"}
//   (CAPACITY=TOTAL asks for the consumed capacity, as the program's Scan does)
import { BatchWriteItemCommand, CreateTableCommand, DynamoDBClient, ScanCommand } from "@aws-sdk/client-dynamodb";
import { NodeHttpHandler } from "@smithy/node-http-handler";
import http from "node:http";

const [mode, endpoint, table, countText] = process.argv.slice(2);
const client = new DynamoDBClient({
  endpoint,
  region: "eu-west-1",
  credentials: { accessKeyId: "AKIDDYNALITE", secretAccessKey: "dynalite-secret" },
  requestHandler: new NodeHttpHandler({ httpAgent: new http.Agent({ keepAlive: true, maxSockets: 4 }) }),
  maxAttempts: 1,
});

// An order-like item of about 400 bytes: strings, numbers, a list, a map and a flag.
const item = (i) => ({
  id: { S: `order-${String(i).padStart(6, "0")}` },
  customer: { S: `customer-${i % 997}` },
  total: { N: String((i * 37) % 100000 / 100) },
  items: { N: String(1 + (i % 9)) },
  status: { S: ["open", "paid", "shipped", "returned"][i % 4] },
  createdAt: { S: new Date(1700000000000 + i * 60000).toISOString() },
  tags: { L: [{ S: "web" }, { S: `batch-${i % 13}` }] },
  address: { M: { city: { S: "Lisbon" }, street: { S: `Rua ${i % 300}` }, zip: { S: "1100-001" } } },
  gift: { BOOL: i % 5 === 0 },
  note: { S: "x".repeat(120) },
});

if (mode === "seed") {
  const count = Number(countText);
  await client.send(new CreateTableCommand({
    TableName: table,
    AttributeDefinitions: [{ AttributeName: "id", AttributeType: "S" }],
    KeySchema: [{ AttributeName: "id", KeyType: "HASH" }],
    BillingMode: "PAY_PER_REQUEST",
  }));
  const writes = [];
  for (let i = 0; i < count; i += 25) {
    const batch = [];
    for (let j = i; j < Math.min(count, i + 25); j++) batch.push({ PutRequest: { Item: item(j) } });
    writes.push(client.send(new BatchWriteItemCommand({ RequestItems: { [table]: batch } })));
    if (writes.length === 8) await Promise.all(writes.splice(0));
  }
  await Promise.all(writes);
} else {
  const limit = Number(countText || 1000);
  const start = process.hrtime.bigint();
  let items = 0, pages = 0, key;
  do {
    const page = await client.send(new ScanCommand({ TableName: table, Limit: limit, ExclusiveStartKey: key, ReturnConsumedCapacity: process.env.CAPACITY || undefined }));
    items += page.Items.length;
    pages += 1;
    key = page.LastEvaluatedKey;
  } while (key);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  process.stdout.write(JSON.stringify({ ms, items, pages, rssKiB: process.resourceUsage().maxRSS }));
}
