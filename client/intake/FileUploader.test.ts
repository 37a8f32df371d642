import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { enableAutoUnmount } from '@vue/test-utils';
import FileUploader from './FileUploader.vue';
import { checkFiles, defaultAcceptedFileTypes, defaultMaxFileSize, extensionOf } from './fileChecks';
import { mountWithPlugins } from '../test/mountWithPlugins';
import { snackbarsShownFromNow } from '../test/snackbarsShown';

enableAutoUnmount(afterEach);

/** A file of `size` bytes without allocating them. */
function fileOf(name: string, size = 10): File {
  const file = new File(['x'], name);
  Object.defineProperty(file, 'size', { value: size });
  return file;
}

const rules = { acceptedFileTypes: defaultAcceptedFileTypes, maxFileSize: defaultMaxFileSize };

describe('checking files', () => {
  it.each([
    ['SCAN.TIF', 10, true],
    ['racun.Pdf', 10, true],
    ['report.pdf.exe', 10, false],
    ['pdf', 10, true],
    ['notes.docx', 10, false],
    ['.jpeg', 10, true],
    ['exact.pdf', 36700160, true],
    ['over.pdf', 36700161, false],
  ])('%s of %i bytes accepted: %s', (name, size, accepted) => {
    expect(checkFiles([fileOf(name, size)], rules).accepted.length === 1).toBe(accepted);
  });

  it('checks the size first and names the file and 35 MB', () => {
    const { refusals } = checkFiles([fileOf('huge.docx', 36700161)], rules);
    expect(refusals).toEqual([{ key: 'components.FileUploader.error_max_size', params: { file_name: 'huge.docx', max_size: 35 }, timeout: 5000 }]);
  });

  it('takes the part after the last dot, lower-cased', () => {
    expect(['a.B.PnG', 'noext', 'x.'].map(extensionOf)).toEqual(['png', 'noext', '']);
  });
});

function dropEvent(files: File[] | null): Event {
  const event = new Event('drop', { bubbles: true, cancelable: true });
  Object.defineProperty(event, 'dataTransfer', { value: files ? { files, types: ['Files'] } : { files: [], types: ['text/plain'] } });
  return event;
}

describe('the drop zone', () => {
  let shown: ReturnType<typeof snackbarsShownFromNow>;
  beforeEach(() => {
    shown = snackbarsShownFromNow();
  });

  const messages = () => shown().map((entry) => [entry.message, entry.color, entry.timeout]);

  it('hands on the accepted files once and tells why the others were refused', async () => {
    const wrapper = mountWithPlugins(FileUploader);
    const kept = fileOf('racun.pdf');
    const drop = dropEvent([fileOf('big.pdf', 36700161), fileOf('pismo.docx'), kept]);
    wrapper.find('[data-testid="file-uploader"]').element.dispatchEvent(drop);
    await nextTick();
    expect(drop.defaultPrevented).toBe(true);
    expect(wrapper.emitted('upload-started')).toEqual([[[kept]]]);
    expect(wrapper.emitted('files-changed')).toEqual([[[kept]]]);
    expect(wrapper.emitted('drop-completed')).toHaveLength(1);
    expect(messages()).toEqual([
      ['File big.pdf exceeds maximum size of 35 MB.', 'error', 5000],
      ['File type not supported. Accepted types: jpg, jpeg, png, pdf, tif, tiff, bmp', 'error', 6000],
    ]);
  });

  it.each([
    ['text instead of files', null],
    ['only refused files', [fileOf('a.exe')]],
  ])('emits only "drop-completed" for %s', async (_case, files) => {
    const wrapper = mountWithPlugins(FileUploader);
    wrapper.find('[data-testid="file-uploader"]').element.dispatchEvent(dropEvent(files));
    await nextTick();
    expect(Object.keys(wrapper.emitted())).toContain('drop-completed');
    expect(wrapper.emitted('upload-started')).toBeUndefined();
    expect(wrapper.emitted('files-changed')).toBeUndefined();
  });

  it('marks itself as a drop target until the drag leaves it, except as the overlay', async () => {
    const wrapper = mountWithPlugins(FileUploader);
    const zone = wrapper.find('[data-testid="file-uploader"]');
    await zone.trigger('dragenter');
    expect(zone.classes()).toContain('drop-target');
    await zone.trigger('dragleave');
    expect(zone.classes()).not.toContain('drop-target');

    await wrapper.setProps({ isFullScreen: true, showOverlay: true });
    await zone.trigger('dragenter');
    expect(zone.classes()).not.toContain('drop-target');
  });

  it('offers the accepted types to the chooser and opens nothing while uploading', async () => {
    const wrapper = mountWithPlugins(FileUploader, { props: { uploading: true, isFullScreen: false } });
    const input = wrapper.find<HTMLInputElement>('[data-testid="file-input"]').element;
    expect(input.accept).toBe('.jpg, .jpeg, .png, .pdf, .tif, .tiff, .bmp');
    expect(input.multiple).toBe(true);
    let opened = 0;
    input.addEventListener('click', () => opened++);
    await wrapper.find('[data-testid="file-uploader"]').trigger('click');
    expect(opened).toBe(0);
    expect(input.disabled).toBe(true);
    expect(wrapper.find('[data-testid="upload-text"]').text()).toBe('Uploading...');

    await wrapper.setProps({ uploading: false, uploadText: 'Upload file', allowMultiple: false });
    await wrapper.find('[data-testid="file-uploader"]').trigger('click');
    expect(opened).toBe(1);
    expect(input.multiple).toBe(false);
    expect(wrapper.find('[data-testid="upload-text"]').text()).toBe('Upload file');

    await wrapper.setProps({ uploading: true, isFullScreen: true, showOverlay: true });
    expect(wrapper.find('[data-testid="upload-text"]').text()).toBe('Processing files...');
  });

  it('clears the chooser after a choice so the same file can be chosen again', async () => {
    const wrapper = mountWithPlugins(FileUploader);
    const input = wrapper.find<HTMLInputElement>('[data-testid="file-input"]').element;
    const chosen = fileOf('scan.png');
    Object.defineProperty(input, 'files', { value: [chosen], configurable: true });
    let cleared = false;
    Object.defineProperty(input, 'value', { get: () => '', set: (v: string) => (cleared = v === ''), configurable: true });
    input.dispatchEvent(new Event('change'));
    await nextTick();
    expect(wrapper.emitted('files-changed')).toEqual([[[chosen]]]);
    expect(cleared).toBe(true);
  });
});
