// What intake offers the other features: the drop zone, the upload notice and store, and the
// submission of one file. Everything else in this folder is intake's own.
export { default as FileUploader } from './FileUploader.vue';
export { default as UploadProgressNotice } from './UploadProgressNotice.vue';
export { useUploadStore } from './uploadStore';
export { processFile } from './fileProcessingService';
