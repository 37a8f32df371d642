export type LevelName = 'trace' | 'debug' | 'info' | 'warn' | 'error' | 'fatal';
export type StoredLevel = 'DEBUG' | 'INFO' | 'WARN' | 'ERROR';

export const levelNumbers: Readonly<Record<LevelName, number>> = {
  trace: 10,
  debug: 20,
  info: 30,
  warn: 40,
  error: 50,
  fatal: 60,
};

export function levelNameOf(level: number): LevelName {
  if (level >= 60) return 'fatal';
  if (level >= 50) return 'error';
  if (level >= 40) return 'warn';
  if (level >= 30) return 'info';
  if (level >= 20) return 'debug';
  return 'trace';
}

const storedLevels: Readonly<Record<LevelName, StoredLevel>> = {
  trace: 'DEBUG',
  debug: 'DEBUG',
  info: 'INFO',
  warn: 'WARN',
  error: 'ERROR',
  fatal: 'ERROR',
};

export function storedLevelOf(level: number): StoredLevel {
  return storedLevels[levelNameOf(level)];
}

export function isLevelName(value: unknown): value is LevelName {
  return typeof value === 'string' && value in levelNumbers;
}
