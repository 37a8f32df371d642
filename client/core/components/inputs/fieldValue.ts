/** One value of a document field as the value-list inputs hold it; -1 means not located on the page. */
export interface FieldValue {
  value: unknown;
  displayValue: string;
  x: number;
  y: number;
  width: number;
  height: number;
  page_number: number;
}

/** A value the user typed or picked: it has no position on the document. */
export function typedFieldValue(value: unknown, displayValue: string): FieldValue {
  return { value, displayValue, x: -1, y: -1, width: -1, height: -1, page_number: -1 };
}
