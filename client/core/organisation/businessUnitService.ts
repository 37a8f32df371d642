import { serviceApi } from '../api/serviceApi';
import type { BusinessUnit } from './businessUnit';

/** What the client sends of a business unit: everything but what the service decides. */
export type BusinessUnitModel = Omit<BusinessUnit, 'aggregate_id' | 'tenant_id' | 'active' | 'number_invoices_waiting_review'>;

const unitPath = (id: string) => `business-units/${encodeURIComponent(id)}`;

export const createBusinessUnit = (model: BusinessUnitModel) => serviceApi.post<BusinessUnit>('business-units', model);
export const updateBusinessUnit = (id: string, model: Omit<BusinessUnitModel, 'integration_type'>) => serviceApi.patch<BusinessUnit>(unitPath(id), model);
export const deleteBusinessUnit = (id: string) => serviceApi.delete<void>(unitPath(id));
export const stateChangeBusinessUnit = (id: string, active: boolean) => serviceApi.patch<void>(`${unitPath(id)}/status`, { active });
