// The peer of aws_signed_requests_bench: the Node AWS SDK's EC2 client issues the same
// DescribeRegions calls to the same fake endpoint, one after another over keep-alive.
//   node bench/aws_sdk_peer.mjs <endpoint> <count>   -> prints {"ms": total, "count": n}
import { EC2Client, DescribeRegionsCommand } from "@aws-sdk/client-ec2";
import { NodeHttpHandler } from "@smithy/node-http-handler";
import http from "node:http";

const [endpoint, countText] = process.argv.slice(2);
const count = Number(countText || 1000);
const client = new EC2Client({
  endpoint,
  region: "us-east-1",
  credentials: { accessKeyId: "AKIDEXAMPLE", secretAccessKey: "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY" },
  requestHandler: new NodeHttpHandler({ httpAgent: new http.Agent({ keepAlive: true, maxSockets: 1 }) }),
  maxAttempts: 1,
});
await client.send(new DescribeRegionsCommand({})); // warm-up
const start = process.hrtime.bigint();
for (let i = 0; i < count; i++) await client.send(new DescribeRegionsCommand({}));
const ms = Number(process.hrtime.bigint() - start) / 1e6;
process.stdout.write(JSON.stringify({ ms, count }));
