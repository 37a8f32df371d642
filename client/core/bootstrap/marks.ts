const prefix = 'korvel:';

/** Marks a start-up step on the page's performance timeline, where profilers and tests read it. */
export function markStep(step: string): void {
  performance.mark(`${prefix}${step}`);
}

