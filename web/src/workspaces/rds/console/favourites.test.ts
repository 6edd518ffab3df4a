import { afterEach, describe, expect, it } from 'vitest';
import { FAVOURITES_KEY, FAVOURITE_NOT_SAVED, readRdsFavourites, storeRdsFavourites, type RdsFavourite } from './favourites';

const fav: RdsFavourite = { id: 'f1', profile: 'dev', region: 'eu-west-1', target: 'orders-db', database: 'orders', sql: 'SELECT 1' };

afterEach(() => localStorage.clear());

describe('RDS favourites', () => {
  it('keeps only entries with the six text fields and reads garbage as none', () => {
    localStorage.setItem(FAVOURITES_KEY, JSON.stringify([fav, { ...fav, id: 'f2', label: 'Mine' }, { ...fav, sql: 5 }, { id: 'x' }, null]));
    expect(readRdsFavourites().map((f) => f.id)).toEqual(['f1', 'f2']);
    localStorage.setItem(FAVOURITES_KEY, '{not json');
    expect(readRdsFavourites()).toEqual([]);
  });

  it('stores a list and reports a refused write instead of losing it silently', () => {
    expect(storeRdsFavourites([fav])).toBeNull();
    expect(readRdsFavourites()).toEqual([fav]);
    const full = { setItem: () => { throw new DOMException('quota', 'QuotaExceededError'); } };
    expect(storeRdsFavourites([fav, { ...fav, id: 'f3' }], full)).toBe(FAVOURITE_NOT_SAVED);
    expect(readRdsFavourites()).toEqual([fav]);
  });
});
