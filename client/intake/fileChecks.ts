export const defaultAcceptedFileTypes: readonly string[] = Object.freeze(['jpg', 'jpeg', 'png', 'pdf', 'tif', 'tiff', 'bmp']);
export const defaultMaxFileSize = 35 * 1024 * 1024;

/** The part of the lower-cased name after its last dot; a name without a dot is its own extension. */
export function extensionOf(fileName: string): string {
  const lower = fileName.toLowerCase();
  const dot = lower.lastIndexOf('.');
  return dot < 0 ? lower : lower.slice(dot + 1);
}

export interface Refusal {
  key: 'components.FileUploader.error_max_size' | 'components.FileUploader.error_invalid_type';
  params: Record<string, string | number>;
  timeout: number;
}

export interface FileRules {
  acceptedFileTypes: readonly string[];
  maxFileSize: number;
}

/** Sorts `files` into the accepted ones, in the order given, and one refusal per refused file; size is checked first. */
export function checkFiles(files: readonly File[], rules: FileRules): { accepted: File[]; refusals: Refusal[] } {
  const accepted: File[] = [];
  const refusals: Refusal[] = [];
  const accepts = new Set(rules.acceptedFileTypes.map((type) => type.toLowerCase()));
  for (const file of files) {
    if (file.size > rules.maxFileSize) {
      refusals.push({ key: 'components.FileUploader.error_max_size', params: { file_name: file.name, max_size: rules.maxFileSize / 1048576 }, timeout: 5000 });
    } else if (!accepts.has(extensionOf(file.name))) {
      refusals.push({ key: 'components.FileUploader.error_invalid_type', params: { accepted_file_types: rules.acceptedFileTypes.join(', ') }, timeout: 6000 });
    } else {
      accepted.push(file);
    }
  }
  return { accepted, refusals };
}

/** The file chooser's filter: ".pdf, .jpg". */
export const chooserFilter = (types: readonly string[]) => types.map((type) => `.${type}`).join(', ');
