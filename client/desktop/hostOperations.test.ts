import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { hostOperations } from './hostOperations';

describe('host operations', () => {
  it('are exactly what the host grants the main window', () => {
    const grant = JSON.parse(readFileSync(resolve(__dirname, '../../host/src/core/permissions/main.json'), 'utf8')) as { window: string; operations: string[] };
    expect(grant.window).toBe('main');
    expect([...grant.operations].sort()).toEqual([...hostOperations].sort());
  });
});
