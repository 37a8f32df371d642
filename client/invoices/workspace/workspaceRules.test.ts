import { describe, expect, it } from 'vitest';
import type { ReceivedInvoice } from '../model/receivedInvoice';
import { draggedWidth } from './drawerWidth';
import { groupBySource } from './listGrouping';

const mail = { type: 'EMAIL', from_email: 'racuni@dobavitelj.si', subject: 'Računi za november', created_at: '2026-12-01T08:00:00Z' };
const item = (id: string, source: ReceivedInvoice['source']): ReceivedInvoice => ({ aggregate_id: id, business_unit_id: 'bu', status: 'WAITING_REVIEW', source });
const page = [
  item('a1', mail),
  item('u1', { type: 'UPLOAD', created_at: '2026-12-01T08:00:00Z' }),
  item('a2', { ...mail }),
  item('other-mail', { ...mail, subject: 'Drugo' }),
  item('a3', { created_at: mail.created_at, subject: mail.subject, from_email: mail.from_email, type: 'EMAIL' }),
  item('no-source', null),
];

describe('grouping the list by source', () => {
  it.each([
    ['nothing clicked', null, [], ['a1', 'u1', 'a2', 'other-mail', 'a3', 'no-source']],
    ['an attachment of an e-mail with three', 'a2', ['a1', 'a3'], ['u1', 'other-mail', 'no-source']],
    ['an upload of its own', 'u1', [], ['a1', 'a2', 'other-mail', 'a3', 'no-source']],
    ['a document without a source', 'no-source', [], ['a1', 'u1', 'a2', 'other-mail', 'a3']],
    ['an item no longer on the page', 'gone', [], ['a1', 'u1', 'a2', 'other-mail', 'a3', 'no-source']],
  ])('%s', (_case, active, same, others) => {
    const groups = groupBySource(page, active);
    expect(groups.sameSource.map((i) => i.aggregate_id)).toEqual(same);
    expect(groups.others.map((i) => i.aggregate_id)).toEqual(others);
  });
});

describe('dragging the drawer edge', () => {
  const limits = { min: 255, max: 600 };
  it.each([
    [255, 545, 600, false],
    [255, 345, 600, true],
    [400, -300, 255, false],
    [300, 50, 350, true],
    [255, 0, 255, true],
  ])('from %i by %i px gives %i (line follows: %s)', (start, dx, width, withinLimits) => {
    expect(draggedWidth(start, dx, limits)).toEqual({ width, withinLimits });
  });
});
