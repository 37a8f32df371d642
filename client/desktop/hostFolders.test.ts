import { describe, expect, it } from 'vitest';
import type { HostBridge } from './hostBridge';
import { createHostFolders } from './hostFolders';

// The host's bridge cannot run in a unit test; this one records what would cross it.
function recordingBridge() {
  const calls: { operation: string; args?: Record<string, unknown> }[] = [];
  const bridge: HostBridge = {
    platform: 'linux',
    ready: Promise.resolve(),
    invoke: async <T>(operation: string, args?: Record<string, unknown>) => {
      calls.push({ operation, args });
      return (operation === 'readDirectory' ? [] : true) as T;
    },
  };
  return { folders: createHostFolders(bridge), calls };
}

describe('the folder operations of the host', () => {
  it.each(['C:\\Korvel\\Izvoz', '\\\\server\\share\\izvoz', '/home/racuni', 'file:///C:/Korvel/Izvoz'])('pass %s on', async (path) => {
    const { folders, calls } = recordingBridge();
    await folders.pathExists(path);
    await folders.readDirectory(path);
    expect(calls.map((call) => call.args?.path)).toEqual([path, path]);
  });

  it.each(['https://example.com/izvoz', 'smb://server/share', 'javascript:alert(1)'])('refuse %s before asking the host', async (path) => {
    const { folders, calls } = recordingBridge();
    await expect(folders.pathExists(path)).rejects.toThrow('Must be a file URL.');
    await expect(folders.readDirectory(path)).rejects.toThrow('Must be a file URL.');
    expect(calls).toEqual([]);
  });

  it('downloads with a random 32-bit id, no headers and a progress channel', async () => {
    const { folders, calls } = recordingBridge();
    await folders.downloadToFile('http://127.0.0.1:8750/files/x', '/tmp/a.xml');
    await folders.downloadToFile('http://127.0.0.1:8750/files/x', '/tmp/b.xml');
    const [first, second] = calls.map((call) => call.args!);
    expect(first).toMatchObject({ url: 'http://127.0.0.1:8750/files/x', filePath: '/tmp/a.xml', headers: {} });
    expect(typeof first.onProgress).toBe('function');
    expect(Number.isInteger(first.id) && (first.id as number) >= 0 && (first.id as number) < 2 ** 32).toBe(true);
    expect(first.id).not.toBe(second.id);
  });
});
