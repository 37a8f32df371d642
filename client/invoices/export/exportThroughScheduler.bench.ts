import { beforeAll, bench, describe } from 'vitest';
import { fetchWaitingExport } from '../invoiceService';
import { poolConnectionsLikeABrowser } from '../../test/browserConnections';
import { signInAs } from '../../test/demoSession';
import { confirmedInvoices, createFolderUnit, emptyFolder, invoicePdf, nodeFolders, recordingLogger, visibleFiles } from '../../test/exportFixtures';
import { createAutomaticScheduler } from './automaticScheduler';
import { DesktopFileExportService } from './DesktopFileExportService';

// One cycle of the automatic export over 100 confirmed invoices of one direct-export unit,
// through the real service: export data, three downloads and the status change each.
const invoices = 100;
let folder = '';
let unitId = '';

beforeAll(async () => {
  poolConnectionsLikeABrowser();
  await signInAs('bu.admin');
  folder = await emptyFolder();
  unitId = await createFolderUnit('DIRECT_EXPORT', folder);
  const files = Array.from({ length: invoices }, (_, index) => invoicePdf(`Bench ${index}.pdf`, `2026-${1000 + index}`));
  await confirmedInvoices(unitId, files);
}, 600_000);

describe('automatic export', () => {
  bench(
    `export ${invoices} invoices through the scheduler`,
    async () => {
      const scheduler = createAutomaticScheduler({
        isDesktop: () => true,
        folderMaps: () => ({ directExport: new Map([[unitId, folder]]), reviewRequired: new Map() }),
        waitingForExport: fetchWaitingExport,
        exportService: async () => new DesktopFileExportService(nodeFolders()),
        log: recordingLogger().log,
      });
      const started = performance.now();
      await scheduler.runCycle();
      const seconds = (performance.now() - started) / 1000;
      const written = (await visibleFiles(folder)).length;
      console.log(`export: ${invoices} invoices, ${written} files in ${seconds.toFixed(2)} s = ${(written / seconds).toFixed(0)} files/s, ${((seconds * 1000) / invoices).toFixed(1)} ms per invoice`);
    },
    { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});
