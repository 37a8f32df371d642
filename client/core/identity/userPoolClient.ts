import { buildSettings } from '../config/settings';
import { IdentityError, networkFailure } from './identityError';

/** One call of the user pool's JSON protocol. */
export async function callUserPool<T>(operation: string, body: Record<string, unknown>): Promise<T> {
  let response: Response;
  try {
    response = await fetch(buildSettings.identity.userPoolEndpoint, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/x-amz-json-1.1',
        'X-Amz-Target': `AWSCognitoIdentityProviderService.${operation}`,
      },
      body: JSON.stringify(body),
    });
  } catch (error) {
    throw new IdentityError(networkFailure, error instanceof Error ? error.message : String(error));
  }
  const answer = (await response.json().catch(() => ({}))) as Record<string, unknown>;
  if (!response.ok) {
    const type = String(answer.__type ?? answer.code ?? 'UnknownError');
    throw new IdentityError(type.slice(type.lastIndexOf('#') + 1), String(answer.message ?? answer.Message ?? response.statusText));
  }
  return answer as T;
}
