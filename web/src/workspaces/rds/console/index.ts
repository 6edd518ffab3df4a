export { PostgresConsole, type PostgresConsoleProps } from './PostgresConsole';
export type { ConsoleSession } from './model';
export { readRdsFavourites, storeRdsFavourites, FAVOURITE_NOT_SAVED, type RdsFavourite } from './favourites';
