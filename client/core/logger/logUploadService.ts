import { serviceApi } from '../api/serviceApi';
import type { LogUploadBody } from './logUpload';

export const postLogs = (body: LogUploadBody) => serviceApi.post<void>('logs', body);
