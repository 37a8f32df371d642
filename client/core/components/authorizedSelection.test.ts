import { describe, expect, it } from 'vitest';
import {
  authorizedCount,
  emptyTextKey,
  everyUnitChosen,
  shownUnits,
  toggleAll,
  toggleEveryUnit,
  toggleUnit,
  withProcessingUnit,
  type AuthorizedEntry,
} from './authorizedSelection';

const north = { value: 'n', title: 'Sever d.o.o.' };
const south = { value: 's', title: 'Jug d.o.o.' };
const east = { value: 'e', title: 'Vzhod' };
const items = [north, south, east];
const all = { value: '*', title: 'All' };
const ids = (entries: readonly AuthorizedEntry[]) => entries.map((entry) => entry.value);

describe('choosing authorized units', () => {
  it.each([
    ['"Allow all" on', () => toggleAll(true, all, items, 's'), ['*']],
    ['"Allow all" off with a processing unit', () => toggleAll(false, all, items, 's'), ['s']],
    ['"Allow all" off without one', () => toggleAll(false, all, items, null), []],
    ['header on', () => toggleEveryUnit(true, items, 's'), ['n', 's', 'e']],
    ['header off with a processing unit', () => toggleEveryUnit(false, items, 's'), ['s']],
    ['header off without one', () => toggleEveryUnit(false, items), []],
    ['a row on while "*" is chosen', () => toggleUnit([all], east, true), ['e']],
    ['a row on that is already there', () => toggleUnit([north], north, true), ['n']],
    ['a row off', () => toggleUnit([north, south], north, false, 's'), ['s']],
    ['a row off while "*" is chosen', () => toggleUnit([all, north], north, false), []],
    ['the processing unit off', () => toggleUnit([north, south], south, false, 's'), ['n', 's']],
  ])('%s', (_case, choose, expected) => {
    expect(ids(choose())).toEqual(expected);
  });

  it.each([
    ['a missing processing unit is added', [north], 's', ['n', 's']],
    ['an authorized one is kept', [south], 's', ['s']],
    ['nothing is added while "*" is chosen', [all], 's', ['*']],
    ['an unknown unit is not added', [north], 'gone', ['n']],
    ['no processing unit adds nothing', [], null, []],
  ])('%s', (_case, model, processingBuId, expected) => {
    expect(ids(withProcessingUnit(model, items, processingBuId))).toEqual(expected);
  });
});

describe('what the table shows', () => {
  it.each([
    ['every unit', [north, south, east], true],
    ['every unit in another order', [east, north, south], true],
    ['all but one', [north, south], false],
    ['"*"', [all], false],
    ['"*" with every unit', [all, north, south, east], false],
  ])('the header check box with %s is on: %s', (_case, model, expected) => {
    expect(everyUnitChosen(model, items)).toBe(expected);
  });

  it.each([
    ['all units', [north], false, '', ['n', 's', 'e'], 'general_messages.no_data'],
    ['the selected only', [north, east], true, '', ['n', 'e'], 'components.authorized_business_units.no_business_units_selected'],
    ['nothing while "*" is chosen', [all], false, '', [], 'components.authorized_business_units.all_business_units_allowed'],
    ['names holding the filter, in any case', [], false, 'D.O.O', ['n', 's'], 'general_messages.no_data'],
    ['the filter over the selected', [north, east], true, 'sever', ['n'], 'components.authorized_business_units.no_business_units_selected'],
  ])('rows: %s', (_case, model, showSelected, filter, shown, emptyText) => {
    expect(ids(shownUnits(model, items, showSelected, filter))).toEqual(shown);
    expect(emptyTextKey(model, showSelected)).toBe(emptyText);
  });

  it.each([
    [[north, south], 2],
    [[all], 3],
    [[], 0],
  ])('%j counts %i of the units', (model, count) => {
    expect(authorizedCount(model, items)).toBe(count);
  });
});
