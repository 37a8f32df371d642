import { onBeforeUnmount, watch } from 'vue';

/**
 * Whether Enter on `target` already does something of its own (a button presses, an input or a
 * list entry picks), so that a dialog's own Enter action must leave it alone.
 */
export function handlesEnterItself(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && target.closest('button, a, input, textarea, [role="option"], .v-list-item') !== null;
}

/** Whether `target` lies in an open overlay (a dialog or a menu) rather than in the page behind it. */
function inOverlay(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && target.closest('.v-overlay__content') !== null;
}

/**
 * Enter runs the dialog's main action while it is open. Listened to on the window: the dialog
 * puts the focus on its overlay, outside the card a listener of the card would see. Until it
 * has, the focus may still be on the button behind that opened the dialog: Enter there belongs
 * to the dialog too, or it would press that button again.
 */
export function useEnterAction(isOpen: () => boolean, action: () => void): void {
  function onKey(event: KeyboardEvent): void {
    if (event.key !== 'Enter' || event.defaultPrevented) return;
    if (handlesEnterItself(event.target) && inOverlay(event.target)) return;
    event.preventDefault();
    action();
  }
  watch(
    isOpen,
    (open) => {
      if (open) window.addEventListener('keydown', onKey);
      else window.removeEventListener('keydown', onKey);
    },
    { immediate: true },
  );
  onBeforeUnmount(() => window.removeEventListener('keydown', onKey));
}
