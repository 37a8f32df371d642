import { serviceApi } from '../../core/api/serviceApi';
import type { MinimaxSupplier, NewMinimaxSupplier } from './minimaxSupplier';

const unitPath = (businessUnitId: string, action: string) => `business-units/${encodeURIComponent(businessUnitId)}/${action}`;

export const fetchMinimaxSuppliers = (businessUnitId: string) =>
  serviceApi.get<{ results: MinimaxSupplier[] }>(unitPath(businessUnitId, 'list-minimax-suppliers')).then((answer) => answer.results ?? []);

export const createMinimaxSupplier = (businessUnitId: string, supplier: NewMinimaxSupplier) =>
  serviceApi.post<MinimaxSupplier>(unitPath(businessUnitId, 'create-minimax-supplier'), supplier);
