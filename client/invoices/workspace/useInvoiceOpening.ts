import { computed, ref, shallowRef } from 'vue';
import { useRouter } from 'vue-router';
import { ApiError } from '../../core/api/apiError';
import { logger } from '../../core/logger';
import { meetsRole } from '../../core/permissions/roles';
import { showSnackbarMessage } from '../../core/snackbar/useSnackbar';
import { useAppStateStore } from '../../core/session/appStateStore';
import { useUserStore } from '../../core/session/userStore';
import { useUrlResourceHandler, type FetchedResource } from '../../core/deepLinks/useUrlResourceHandler';
import { getBusinessUnit } from '../../core/organisation/organisationService';
import { useInvoiceStore } from '../invoiceStore';
import type { ReviewModel } from '../model/reviewModel';

const refusalCode = (error: unknown) => (error instanceof ApiError ? error.code : undefined);
const hasAnswerBody = (error: unknown) => error instanceof ApiError && Boolean(error.answer?.data);

/**
 * The document open in the workspace. Reviewers (at least `BU_USER`) hold its review lock while it
 * is open and give it back before opening the next one or when they leave; read-only users never take it.
 */
export function useInvoiceOpening() {
  const router = useRouter();
  const invoiceStore = useInvoiceStore();
  const userStore = useUserStore();
  const appState = useAppStateStore();
  const { setupResourceContext } = useUrlResourceHandler(router);

  const openDocument = shallowRef<ReviewModel | null>(null);
  const loading = ref(false);
  const takesLock = computed(() => meetsRole(userStore.userRole, 'BU_USER'));

  async function giveBack(invoiceId: string): Promise<void> {
    try {
      await invoiceStore.moveInvoiceToWR(invoiceId);
    } catch (error) {
      logger.error({ error, invoice_id: invoiceId }, 'Failed to move invoice back to waiting review');
    }
  }

  async function giveLockBack(): Promise<void> {
    const open = openDocument.value;
    if (open && takesLock.value) await giveBack(open.invoice.aggregate_id);
  }

  // Each opening is numbered; an answer that arrives after a newer opening (or after the pane was
  // left) is dropped, and the lock it took is given back, so the pane always shows the address's document.
  let latestOpening = 0;
  const nothing: FetchedResource<ReviewModel> = { resource: null, context: {} };

  async function dropStale(model: ReviewModel): Promise<FetchedResource<ReviewModel>> {
    if (takesLock.value) await giveBack(model.invoice.aggregate_id);
    return nothing;
  }

  async function fetchAndContext(id: string, opening: number): Promise<FetchedResource<ReviewModel>> {
    const isCurrent = () => opening === latestOpening;
    await giveLockBack();
    loading.value = true;
    openDocument.value = null;
    try {
      let model: ReviewModel;
      try {
        model = await invoiceStore.getInvoice(id, appState.selectedTenant?.aggregate_id, takesLock.value);
      } catch (error) {
        if (!isCurrent()) return nothing;
        if (refusalCode(error) === 'INVOICE_ALREADY_IN_REVIEW') {
          showSnackbarMessage('modules.dashboard.already_in_review', 'info', 4000, true);
          await router.push({ name: 'Dashboard' });
          return nothing;
        }
        if (!hasAnswerBody(error)) {
          await router.push({ name: 'Dashboard' });
          return nothing;
        }
        throw error;
      }
      if (!isCurrent()) return await dropStale(model);
      const unit = await getBusinessUnit(model.invoice.business_unit_id);
      if (!isCurrent()) return await dropStale(model);
      return { resource: model, context: { tenantId: unit.tenant_id, businessUnit: unit } };
    } finally {
      if (isCurrent()) loading.value = false;
    }
  }

  async function open(): Promise<void> {
    const opening = ++latestOpening;
    await setupResourceContext<ReviewModel>({
      fetchAndContext: (id) => fetchAndContext(id, opening),
      handleResource: async (_id, model) => {
        if (opening === latestOpening) openDocument.value = model;
        else await dropStale(model);
      },
      errorMessagePath: 'modules.history.actions.invoice_does_not_exists',
    });
  }

  /** The pane is emptied, e.g. after a confirm or a reject ended the lock. */
  function close(): void {
    openDocument.value = null;
  }

  /** The user left the open document (another route, or the workspace without a document): its lock goes back. */
  function release(): void {
    latestOpening++;
    loading.value = false;
    void giveLockBack();
    close();
  }

  return { openDocument, loading, takesLock, open, close, release };
}
