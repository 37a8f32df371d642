import { serviceApi } from '../../core/api/serviceApi';
import type { BusinessUnit } from '../../core/organisation/businessUnit';
import type { BusinessUnitBody } from './setupWizard';

export const createFirstBusinessUnit = (body: BusinessUnitBody) => serviceApi.post<BusinessUnit>('business-units', body);

/** Connects the tenant to OpPIS; OpPIS refuses users it does not know with an `error` of status 400. */
export const finishOppisIntegration = () => serviceApi.put<void>('tenant/finish-oppis-integration');
