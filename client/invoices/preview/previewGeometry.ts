import type { FieldValue, TextBlock } from '../model/receivedInvoice';
import type { ReviewField } from '../model/reviewLayouts';

/**
 * Where the page image and its boxes sit on the preview's stage. Boxes arrive in the pixel space
 * of the page rendered at 300 dpi, which is exactly the image's own space, so they are placed on
 * the image unconverted and every zoom, pan and rotation moves both together.
 */

/** Pixels of a page rendered at 300 dpi per PDF point (1/72 inch). */
export const renderScale = 300 / 72;

export interface Size {
  width: number;
  height: number;
}

export interface Point {
  x: number;
  y: number;
}

/** The page group's placement: `x`/`y` is where the image's centre lands, the rotation pivot. */
export interface Placement extends Point {
  scale: number;
}

/** The part of a field value or text block that places it on a page. */
export type LocatedBox = Pick<FieldValue, 'x' | 'y' | 'width' | 'height' | 'page_number'>;

/** A rectangle in the page image's pixels, from its top left corner. */
export type Rect = Pick<FieldValue, 'x' | 'y' | 'width' | 'height'>;

/** What the preview reads of a review field. */
export type PreviewField = Pick<ReviewField, 'input_value' | 'isHovered'>;

export type BoxKind = 'field' | 'focused' | 'textBlock';

/** One box to draw; x/y is its centre so that it grows and shrinks about it. */
export interface BoxShape {
  id: string;
  kind: BoxKind;
  fieldKey: string | null;
  source: FieldValue | TextBlock;
  x: number;
  y: number;
  width: number;
  height: number;
  stroke: string;
  strokeWidth: number;
}

/** The whole page visible, at the top of the area, centred horizontally. */
export function fitPlacement(area: Size, image: Size): Placement {
  if (area.width <= 0 || area.height <= 0 || image.width <= 0 || image.height <= 0) return { scale: 1, x: 0, y: 0 };
  const scale = area.width / area.height > image.width / image.height ? area.height / image.height : area.width / image.width;
  return { scale, x: area.width / 2, y: (image.height * scale) / 2 };
}

/** One wheel step: 20 % of the current scale, keeping the point under the pointer where it is. */
export function zoomPlacement(current: Placement, pointer: Point, deltaY: number): Placement {
  if (deltaY === 0) return current;
  const scale = deltaY < 0 ? current.scale * 1.2 : current.scale * 0.8;
  const ratio = scale / current.scale;
  return { scale, x: pointer.x - (pointer.x - current.x) * ratio, y: pointer.y - (pointer.y - current.y) * ratio };
}

/**
 * The part of a box that lies on the page, or null when the box is not on this page at all.
 * Extraction may let a box run a little past the page's edge; the part on the page is still the
 * value's place, so it is drawn clipped rather than dropped. -1 marks "not located".
 */
export function visiblePart(box: LocatedBox, page: number, image: Size): Rect | null {
  if (box.page_number !== page) return null;
  const { x, y, width, height } = box;
  if (![x, y, width, height].every(Number.isFinite) || width <= 0 || height <= 0) return null;
  const left = Math.max(x, 0);
  const top = Math.max(y, 0);
  const right = Math.min(x + width, image.width);
  const bottom = Math.min(y + height, image.height);
  if (right <= left || bottom <= top) return null;
  return { x: left, y: top, width: right - left, height: bottom - top };
}

const fieldStyle = { stroke: 'red', strokeWidth: 3, grow: { width: 1, height: 1 } };
const focusedStyle = { stroke: '#00ff00', strokeWidth: 5, grow: { width: 1.15, height: 1.25 } };

/** The boxes of one page: invisible text blocks below, field values above them. */
export function boxesOnPage(
  fields: Readonly<Record<string, PreviewField>> | null | undefined,
  textBlocks: readonly TextBlock[] | null | undefined,
  page: number,
  image: Size,
  focusFieldKey: string | null | undefined,
): BoxShape[] {
  const shapes: BoxShape[] = [];
  (textBlocks ?? []).forEach((block, index) => {
    const shown = visiblePart(block, page, image);
    if (!shown) return;
    shapes.push({
      id: `block-${index}`,
      kind: 'textBlock',
      fieldKey: null,
      source: block,
      x: shown.x + shown.width / 2,
      y: shown.y + shown.height / 2,
      width: shown.width,
      height: shown.height,
      stroke: 'black',
      strokeWidth: 0,
    });
  });
  for (const [key, field] of Object.entries(fields ?? {})) {
    const focused = key === focusFieldKey;
    const style = focused ? focusedStyle : fieldStyle;
    field.input_value.forEach((value, index) => {
      const shown = visiblePart(value, page, image);
      if (!shown) return;
      shapes.push({
        id: `field-${key}-${index}`,
        kind: focused ? 'focused' : 'field',
        fieldKey: key,
        source: value,
        x: shown.x + shown.width / 2,
        y: shown.y + shown.height / 2,
        width: shown.width * style.grow.width,
        height: shown.height * style.grow.height,
        stroke: style.stroke,
        // A field the pointer is on in the form shows its boxes bolder, so the eye finds them.
        strokeWidth: field.isHovered ? style.strokeWidth + 2 : style.strokeWidth,
      });
    });
  }
  return shapes;
}

/** The page the focused field's first value lies on, when it was located. */
export function pageOfField(field: PreviewField | undefined, pageCount: number): number | null {
  const first = field?.input_value[0];
  if (!first || first.page_number < 1 || first.page_number > pageCount) return null;
  if (first.x < 0 || first.y < 0 || first.width <= 0 || first.height <= 0) return null;
  return first.page_number;
}
