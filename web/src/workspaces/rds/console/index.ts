export { PostgresConsole, type PostgresConsoleProps } from './PostgresConsole';
export type { ConsoleSession } from './model';
