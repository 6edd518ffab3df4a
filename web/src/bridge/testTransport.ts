import type { Transport } from './transport';

/** A transport for page tests: records calls and answers them from a table of handlers. */
export class RecordingTransport implements Transport {
  readonly insideShell = true;
  readonly calls: { cmd: string; args: unknown }[] = [];
  constructor(private readonly answer: (cmd: string, args: any) => unknown = () => null) {}

  async call(cmd: string, args: unknown): Promise<unknown> {
    this.calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
    return this.answer(cmd, args);
  }
}
