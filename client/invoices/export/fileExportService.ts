import { platform } from '../../desktop/platform';
import type { FileExportService } from './fileExportInterface';

let chosen: Promise<FileExportService> | null = null;

/** The export of this platform, loaded the first time it is needed. */
export function fileExportService(): Promise<FileExportService> {
  const folders = platform.folders;
  chosen ??= folders
    ? import('./DesktopFileExportService').then(({ DesktopFileExportService }) => new DesktopFileExportService(folders))
    : import('./WebFileExportService').then(({ WebFileExportService }) => new WebFileExportService());
  return chosen;
}
