// Fault answers for the network log and refusal checks: refusals told only by the
// x-amzn-errortype header, only by an XML body or only by a JSON body, and large JSON answers
// that hold secrets.
//
//   {kind: "refusedBy", by: "header" | "xmlBody" | "jsonBody", code?, status?}
//       status defaults to 403, code to the by's usual refusal code. "header" answers a JSON
//       body without any code in it; the body kinds answer without the header.
//   {kind: "largeSecrets", size?}
//       a 200 JSON answer of about `size` bytes (default 100000) whose items each hold a
//       SecretAccessKey and a SessionToken.
import crypto from "node:crypto";

export const largeSecretKey = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYLARGESECRET";
export const largeSessionToken = "FwoGZXIvYXdzELARGESESSIONTOKEN";

function rid() {
  return crypto.randomUUID();
}

function largeSecretsBody(size) {
  const items = [];
  let length = 20;
  for (let i = 0; length < size; i++) {
    const item = JSON.stringify({ Name: `item-${i}`, SecretAccessKey: largeSecretKey, SessionToken: largeSessionToken, Note: "x".repeat(40) });
    items.push(item);
    length += item.length + 1;
  }
  return `{"Items":[${items.join(",")}]}`;
}

export function refusalFaultAnswer(fault) {
  const status = fault.status || 403;
  switch (fault.kind) {
    case "refusedBy":
      if (fault.by === "header") {
        const code = fault.code || "AccessDeniedException";
        return { status, headers: { "content-type": "application/json", "x-amzn-requestid": rid(), "x-amzn-errortype": `${code}:http://internal.amazon.com/coral/com.amazonaws.fake/` }, body: JSON.stringify({ message: "User is not authorized to perform this action" }) };
      }
      if (fault.by === "xmlBody") {
        const code = fault.code || "AccessDenied";
        return { status, headers: { "content-type": "text/xml", "x-amzn-requestid": rid() }, body: `<ErrorResponse><Error><Type>Sender</Type><Code>${code}</Code><Message>User is not authorized</Message></Error><RequestId>${rid()}</RequestId></ErrorResponse>` };
      }
      if (fault.by === "jsonBody") {
        const code = fault.code || "AccessDeniedException";
        return { status, headers: { "content-type": "application/x-amz-json-1.1", "x-amzn-requestid": rid() }, body: JSON.stringify({ __type: `com.amazonaws.fake#${code}`, message: "User is not authorized" }) };
      }
      return null;
    case "largeSecrets":
      return { status: 200, headers: { "content-type": "application/x-amz-json-1.1", "x-amzn-requestid": rid() }, body: largeSecretsBody(fault.size || 100000) };
    default:
      return null;
  }
}
