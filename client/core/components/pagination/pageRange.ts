/** "first - last" of the items on screen; the last page may hold fewer than a full page. */
export function shownRange(page: number, size: number, itemsLength: number): string {
  if (itemsLength === 0) return '0';
  return `${(page - 1) * size + 1} - ${Math.min(page * size, itemsLength)}`;
}
