import { describe, expect, it } from 'vitest';
import { boxesOnPage, fitPlacement, pageOfField, visiblePart, zoomPlacement, type PreviewField } from './previewGeometry';
import type { TextBlock } from '../model/receivedInvoice';

const a4 = { width: 2480, height: 3508 };
const at = (x: number, y: number, width: number, height: number, page_number = 1) => ({ value: 'v', x, y, width, height, page_number });

describe('fitting the page into the area', () => {
  it.each([
    { area: { width: 1000, height: 700 }, scale: 700 / 3508, left: (1000 - 2480 * (700 / 3508)) / 2, why: 'wide area: height decides' },
    { area: { width: 400, height: 2000 }, scale: 400 / 2480, left: 0, why: 'tall area: width decides' },
  ])('$why', ({ area, scale, left }) => {
    const placed = fitPlacement(area, a4);
    expect(placed.scale).toBeCloseTo(scale, 12);
    // The pivot is the image's centre: the page's left edge and top follow from it.
    expect(placed.x - (a4.width * placed.scale) / 2).toBeCloseTo(left, 9);
    expect(placed.y - (a4.height * placed.scale) / 2).toBeCloseTo(0, 9);
  });

  it('leaves a zero-sized area or image at scale 1 instead of dividing by zero', () => {
    expect(fitPlacement({ width: 0, height: 0 }, a4)).toEqual({ scale: 1, x: 0, y: 0 });
    expect(fitPlacement({ width: 800, height: 600 }, { width: 0, height: 0 })).toEqual({ scale: 1, x: 0, y: 0 });
  });
});

describe('wheel zoom', () => {
  const start = { scale: 0.5, x: 300, y: 400 };
  it.each([
    { deltaY: -100, scale: 0.6 },
    { deltaY: 100, scale: 0.4 },
  ])('delta $deltaY gives scale $scale and keeps the point under the pointer', ({ deltaY, scale }) => {
    const pointer = { x: 123, y: 456 };
    const imagePoint = { x: (pointer.x - start.x) / start.scale, y: (pointer.y - start.y) / start.scale };
    const zoomed = zoomPlacement(start, pointer, deltaY);
    expect(zoomed.scale).toBeCloseTo(scale, 12);
    expect(zoomed.x + imagePoint.x * zoomed.scale).toBeCloseTo(pointer.x, 9);
    expect(zoomed.y + imagePoint.y * zoomed.scale).toBeCloseTo(pointer.y, 9);
  });

  it('has no limits: twenty steps out still shrink', () => {
    let placed = start;
    for (let i = 0; i < 20; i++) placed = zoomPlacement(placed, { x: 0, y: 0 }, 1);
    expect(placed.scale).toBeCloseTo(0.5 * 0.8 ** 20, 12);
  });
});

describe('which boxes are drawn', () => {
  it.each([
    { box: at(1435, 778, 406, 31), page: 1, shown: at(1435, 778, 406, 31), why: 'a located value on the shown page' },
    { box: at(1435, 778, 406, 31, 2), page: 1, shown: null, why: 'a value on another page' },
    { box: at(-1, -1, -1, -1, -1), page: 1, shown: null, why: 'a value that was not located' },
    { box: at(-1, -1, -1, -1, 1), page: 1, shown: null, why: 'a -1 box that still names a page' },
    { box: at(2400, 100, 200, 30), page: 1, shown: at(2400, 100, 80, 30), why: 'a box running past the right edge, clipped there' },
    { box: at(100, 3500, 50, 30), page: 1, shown: at(100, 3500, 50, 8), why: 'a box running past the bottom, clipped there' },
    { box: at(-12, -5, 100, 40), page: 1, shown: at(0, 0, 88, 35), why: 'a box starting a little before the top left corner' },
    { box: at(2480, 100, 50, 30), page: 1, shown: null, why: 'a box wholly beyond the right edge' },
    { box: at(100, 100, 0, 30), page: 1, shown: null, why: 'a box without width' },
    { box: at(0, 0, 2480, 3508), page: 1, shown: at(0, 0, 2480, 3508), why: 'a box covering the whole page exactly' },
  ])('$why', ({ box, page, shown }) => {
    const part = visiblePart(box, page, a4);
    expect(part).toEqual(shown && { x: shown.x, y: shown.y, width: shown.width, height: shown.height });
  });

  it('draws the clipped part of a field box that runs past the edge, centred on what is on the page', () => {
    const [shape] = boxesOnPage({ total_amount: { input_value: [at(2400, 100, 200, 30)] } }, [], 1, a4, null);
    expect(shape).toMatchObject({ id: 'field-total_amount-0', x: 2440, y: 115, width: 80, height: 30 });
  });

  const fields: Record<string, PreviewField> = {
    total_amount: { input_value: [at(1435, 778, 406, 31)] },
    purchasing_order: { input_value: [at(100, 200, 300, 40), at(-1, -1, -1, -1, -1), at(100, 300, 300, 40, 2)] },
    currency: { input_value: [] },
  };
  const blocks: TextBlock[] = [
    { ...at(10, 20, 30, 40), value: '1.234,50', parsed_values: { number: 1234.5 } },
    { ...at(10, 20, 30, 40, 2), value: 'page two' },
  ];

  it('outlines a field value red around exactly its area, text blocks invisibly, centre-anchored', () => {
    const shapes = boxesOnPage(fields, blocks, 1, a4, null);
    expect(shapes.map(({ id, kind, stroke, strokeWidth }) => ({ id, kind, stroke, strokeWidth }))).toEqual([
      { id: 'block-0', kind: 'textBlock', stroke: 'black', strokeWidth: 0 },
      { id: 'field-total_amount-0', kind: 'field', stroke: 'red', strokeWidth: 3 },
      { id: 'field-purchasing_order-0', kind: 'field', stroke: 'red', strokeWidth: 3 },
    ]);
    const total = shapes[1];
    expect([total.x - total.width / 2, total.y - total.height / 2, total.width, total.height]).toEqual([1435, 778, 406, 31]);
    expect(total.fieldKey).toBe('total_amount');
  });

  it('draws the focused field green, 15 % wider and 25 % higher about the same centre', () => {
    const [focused] = boxesOnPage(fields, [], 1, a4, 'total_amount');
    expect(focused).toMatchObject({ kind: 'focused', stroke: '#00ff00', strokeWidth: 5, x: 1435 + 203, y: 778 + 15.5 });
    expect(focused.width).toBeCloseTo(406 * 1.15, 9);
    expect(focused.height).toBeCloseTo(31 * 1.25, 9);
  });

  it('draws the boxes of a field hovered in the form bolder', () => {
    const hovered = { ...fields, purchasing_order: { ...fields.purchasing_order, isHovered: true } };
    expect(boxesOnPage(hovered, [], 1, a4, null).map(({ fieldKey, strokeWidth }) => [fieldKey, strokeWidth])).toEqual([
      ['total_amount', 3],
      ['purchasing_order', 5],
    ]);
  });

  it('draws nothing without fields or blocks', () => {
    expect(boxesOnPage(null, undefined, 1, a4, 'total_amount')).toEqual([]);
  });
});

describe('the page a focused field turns to', () => {
  it.each([
    { field: { input_value: [at(1, 2, 3, 4, 2)] }, pages: 3, page: 2 },
    { field: { input_value: [at(-1, -1, -1, -1, -1)] }, pages: 3, page: null },
    { field: { input_value: [at(1, 2, 3, 4, 5)] }, pages: 3, page: null },
    { field: { input_value: [] }, pages: 3, page: null },
    { field: undefined, pages: 3, page: null },
  ])('$field.input_value.0.page_number of $pages pages → $page', ({ field, pages, page }) => {
    expect(pageOfField(field, pages)).toBe(page);
  });
});
