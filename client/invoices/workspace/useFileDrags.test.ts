import { describe, expect, it } from 'vitest';
import { defineComponent } from 'vue';
import { mount } from '@vue/test-utils';
import { useFileDrags } from './useFileDrags';

function dragEvent(type: string, types: string[]): DragEvent {
  const event = new Event(type, { cancelable: true }) as DragEvent;
  Object.defineProperty(event, 'dataTransfer', { value: { types, dropEffect: 'none' } });
  return event;
}

function mounted() {
  const target = new EventTarget() as Window;
  let drags!: ReturnType<typeof useFileDrags>;
  const wrapper = mount(defineComponent({ setup: () => ((drags = useFileDrags(target)), () => null) }));
  return { target, drags, wrapper };
}

describe('file drags over the window', () => {
  it('keeps counting across nested elements until the drag has really left', () => {
    const { target, drags } = mounted();
    const steps: [string, string[], number][] = [
      ['dragenter', ['Files'], 1],
      ['dragenter', ['Files'], 2],
      ['dragleave', ['Files'], 1],
      ['dragenter', ['text/plain'], 1],
      ['dragleave', ['Files'], 0],
      ['dragleave', ['Files'], 0],
    ];
    for (const [type, types, count] of steps) {
      target.dispatchEvent(dragEvent(type, types));
      expect(drags.dragCount.value, `${type} ${types}`).toBe(count);
    }
  });

  it('copies files dropped anywhere instead of letting the page open them, and leaves text drags alone', () => {
    const { target, drags, wrapper } = mounted();
    const over = dragEvent('dragover', ['Files']);
    target.dispatchEvent(over);
    expect(over.defaultPrevented).toBe(true);
    expect(over.dataTransfer!.dropEffect).toBe('copy');
    target.dispatchEvent(dragEvent('dragenter', ['Files']));
    const drop = dragEvent('drop', ['Files']);
    target.dispatchEvent(drop);
    expect(drop.defaultPrevented).toBe(true);
    expect(drags.dragCount.value).toBe(0);
    const text = dragEvent('drop', ['text/plain']);
    target.dispatchEvent(text);
    expect(text.defaultPrevented).toBe(false);

    wrapper.unmount();
    target.dispatchEvent(dragEvent('dragenter', ['Files']));
    expect(drags.dragCount.value).toBe(0);
  });
});
