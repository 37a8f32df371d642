export interface Webhook {
  aggregate_id: string;
  url: string;
  /** Chosen by the service; the client sends back what it loaded and never edits it. */
  event_names?: string[];
  business_unit_ids: string[];
  active: boolean;
  created_at: string;
  tenant_id: string;
  /** Whole only in the creation answer; masked afterwards. */
  secret?: string;
}

export interface WebhookInvocation {
  aggregate_id: string;
  created_at: string;
  last_invoked_at: string | null;
  number_of_invocations: number;
  last_response_code: number | null;
  last_error?: string | null;
  successful: boolean;
  payload: unknown;
}

export interface WebhookModel {
  url: string;
  business_unit_ids: string[];
  event_names?: string[];
}

export interface InvocationStatus {
  key: string;
  color: 'success' | 'warning' | 'error';
}

export function invocationStatus(invocation: Pick<WebhookInvocation, 'successful' | 'number_of_invocations'>): InvocationStatus {
  if (!invocation.successful) return { key: 'modules.webhook.invocations.status_failed', color: 'error' };
  if (invocation.number_of_invocations > 1) return { key: 'modules.webhook.invocations.status_retry_success', color: 'warning' };
  return { key: 'modules.webhook.invocations.status_success', color: 'success' };
}

/** Whether `now` shows an attempt made after `before` was read. */
export const attemptMade = (before: WebhookInvocation, now: WebhookInvocation) =>
  now.number_of_invocations > before.number_of_invocations || now.last_invoked_at !== before.last_invoked_at;

export interface AttemptWait {
  intervalMs: number;
  tries: number;
  pause: (ms: number) => Promise<void>;
}

const attemptWait: AttemptWait = { intervalMs: 1000, tries: 30, pause: (ms) => new Promise((done) => setTimeout(done, ms)) };

/**
 * A retry is only queued by the service: this looks at the invocation again until it shows the
 * new attempt, and answers it (or nothing when no attempt showed within the tries).
 */
export async function awaitAttempt(
  before: WebhookInvocation,
  look: () => Promise<WebhookInvocation | undefined>,
  wait: Partial<AttemptWait> = {},
): Promise<WebhookInvocation | undefined> {
  const { intervalMs, tries, pause } = { ...attemptWait, ...wait };
  for (let i = 0; i < tries; i++) {
    await pause(intervalMs);
    const now = await look();
    if (now && attemptMade(before, now)) return now;
  }
  return undefined;
}

/** The payload as the dialog shows and copies it. */
export const payloadText = (payload: unknown) => JSON.stringify(payload, null, 2);
