import { onBeforeUnmount, onMounted, ref } from 'vue';

const carriesFiles = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes('Files');

/**
 * Counts file drags over the window: each element a drag crosses sends its own enter and leave,
 * so the drag has left only when the count is back at 0. A file dropped anywhere is kept from the
 * web view, which would otherwise open it in place of the client.
 */
export function useFileDrags(target: Window = window) {
  const dragCount = ref(0);

  const handlers: Record<'dragenter' | 'dragleave' | 'dragover' | 'drop', (event: DragEvent) => void> = {
    dragenter: (event) => {
      if (carriesFiles(event)) dragCount.value += 1;
    },
    dragleave: (event) => {
      if (carriesFiles(event)) dragCount.value = Math.max(0, dragCount.value - 1);
    },
    dragover: (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    },
    drop: (event) => {
      if (!carriesFiles(event)) return;
      event.preventDefault();
      dragCount.value = 0;
    },
  };

  onMounted(() => {
    for (const [name, handler] of Object.entries(handlers)) target.addEventListener(name, handler as EventListener);
  });
  onBeforeUnmount(() => {
    for (const [name, handler] of Object.entries(handlers)) target.removeEventListener(name, handler as EventListener);
  });

  return { dragCount, reset: () => (dragCount.value = 0) };
}
