export interface WidthLimits {
  min: number;
  max: number;
}

/** Where a drag of the drawer's edge by `dx` pixels leads: within the limits the line follows, beyond them it stays. */
export function draggedWidth(startWidth: number, dx: number, limits: WidthLimits): { width: number; withinLimits: boolean } {
  const wanted = startWidth + dx;
  if (wanted < limits.min) return { width: limits.min, withinLimits: false };
  if (wanted > limits.max) return { width: limits.max, withinLimits: false };
  return { width: wanted, withinLimits: true };
}
