import { fetchExportData, patchStatus } from '../invoiceService';
import { failedExport } from './exportFailure';
import { exportFileNames } from './exportFileNames';
import type { FileExportService } from './fileExportInterface';

// Browsers drop downloads that follow each other too closely.
const pauseBetweenDownloads = 300;

async function fileBytes(url: string): Promise<Blob> {
  // The address carries its own signature: none of the service API's headers go with it.
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(`HTTP ${answer.status} for an export file`);
  return answer.blob();
}

function handToBrowser(bytes: Blob, name: string): void {
  const address = URL.createObjectURL(bytes);
  const link = document.createElement('a');
  link.href = address;
  link.download = name;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(address), 60_000);
}

const pause = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Without the desktop host the files go to the browser's downloads, one after another. */
export class WebFileExportService implements FileExportService {
  async exportAndSaveFile(_folderPath: string, invoiceId: string): Promise<{ success: true }> {
    try {
      const data = await fetchExportData(invoiceId, true);
      const names = exportFileNames(data.file_name, Boolean(data.envelope_url));
      const files: [string, string][] = [
        [data.xml_url, names.xml],
        [data.original_url, names.pdf],
      ];
      if (data.envelope_url && names.envelope) files.push([data.envelope_url, names.envelope]);
      for (const [url, name] of files) {
        handToBrowser(await fileBytes(url), name);
        await pause(pauseBetweenDownloads);
      }
      await patchStatus(invoiceId, 'EXPORTED');
      return { success: true };
    } catch (error) {
      throw await failedExport(error, { invoiceId, platform: 'web' }, 'Failed to export invoice files to Downloads folder.');
    }
  }
}
