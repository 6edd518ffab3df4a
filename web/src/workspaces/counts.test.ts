import { describe, expect, it } from 'vitest';
import { m as ecs } from './ecs/messages';
import { m as logs } from './logs/messages';
import { m as msk } from './msk/messages';
import { m as s3 } from './s3/messages';
import { m as sqs } from './sqs/messages';
import { keysMessages } from './valkey/keysMessages';
import { sessionMessages } from './valkey/sessionMessages';

// Sentences that carry a count read in the singular for one and in the plural otherwise.
describe('count sentences', () => {
  it.each<[string, (n: number) => string, string, string]>([
    ['S3 upload from the desktop', (n) => s3.uploadingFromOs(n), 'Uploading 1 item from OS...', 'Uploading 3 items from OS...'],
    ['S3 paste into a folder', (n) => s3.pasted(n, 'b', 'docs/'), 'Copied 1 item from "b" to "docs/"', 'Copied 3 items from "b" to "docs/"'],
    ['S3 paste at the root', (n) => s3.pastedRoot(n, 'b'), 'Copied 1 item from "b" to root', 'Copied 3 items from "b" to root'],
    ['S3 delete', (n) => s3.deletedMany(n, 'b'), 'Deleted 1 item from "b"', 'Deleted 3 items from "b"'],
    ['S3 delete cancelled', (n) => s3.deleteCancelled(0, n), 'Delete cancelled after 0 of 1 item.', 'Delete cancelled after 0 of 3 items.'],
    ['S3 copy', (n) => s3.copying(n), 'Copying 1 item', 'Copying 3 items'],
    ['ECS log events', (n) => ecs.logCount(n), '1 event · newest first', '3 events · newest first'],
    ['Logs events', (n) => logs.eventsStatus(n, false), '1 event · newest first', '3 events · newest first'],
    ['Logs reader', (n) => logs.readerStatus(n), '1 event · newest first', '3 events · newest first'],
    ['SQS depth', (n) => sqs.depthLabel(n), '1 message available', '3 messages available'],
    ['Valkey keys', (n) => keysMessages.keyCount(n), '1 key', '3 keys'],
    ['Valkey database size', (n) => sessionMessages.dbsize(n), ' · 1 key', ' · 3 keys'],
    ['MSK saved', (n) => msk.saved(n, '/tmp/t.json'), 'Saved 1 message to /tmp/t.json.', 'Saved 3 messages to /tmp/t.json.'],
  ])('%s', (_, sentence, one, three) => {
    expect(sentence(1)).toBe(one);
    expect(sentence(3)).toBe(three);
  });
});
