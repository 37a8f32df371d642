import { beforeAll, describe, expect, it } from 'vitest';
import { defineComponent, h, ref } from 'vue';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { useForm } from 'vee-validate';
import AuthorizedBusinessUnitsTable from './AuthorizedBusinessUnitsTable.vue';
import type { AuthorizedEntry } from './authorizedSelection';
import { vuetify } from '../plugins/vuetify';
import { catalogue } from '../i18n/catalogue';

const units: AuthorizedEntry[] = [
  { value: 'n', title: 'Sever d.o.o.' },
  { value: 's', title: 'Jug d.o.o.' },
  { value: 'e', title: 'Vzhod' },
];

beforeAll(() => {
  catalogue.global.locale.value = 'en';
});

/** The picker inside a form, as the user, API-key and webhook forms hold it. */
function renderForm(options: { model?: AuthorizedEntry[]; processingBuId?: string | null; disabled?: boolean } = {}) {
  const model = ref<AuthorizedEntry[]>(options.model ?? []);
  const sent: AuthorizedEntry[][] = [];
  const Form = defineComponent({
    setup() {
      const { handleSubmit } = useForm();
      const submit = handleSubmit(() => void sent.push(model.value));
      return () =>
        h('form', { onSubmit: (event: Event) => (event.preventDefault(), submit()) }, [
          h(AuthorizedBusinessUnitsTable, {
            items: units,
            processingBuId: options.processingBuId,
            disabled: options.disabled,
            modelValue: model.value,
            'onUpdate:modelValue': (value: AuthorizedEntry[]) => (model.value = value),
          }),
        ]);
    },
  });
  const wrapper = mount(Form, { global: { plugins: [vuetify, catalogue] }, attachTo: document.body });
  return { wrapper, model, sent };
}

const rowNames = (wrapper: VueWrapper) => wrapper.findAll('tbody tr').map((row) => row.text());
const checkbox = (wrapper: VueWrapper, label: string) => wrapper.get(`input[aria-label="${label}"]`);
const labelled = (wrapper: VueWrapper, label: string) =>
  wrapper.findAll('.v-checkbox').find((box) => box.text() === label)!.get('input');

describe('the authorized-business-units picker', () => {
  it('keeps the form from being sent while nothing is chosen', async () => {
    const { wrapper, model, sent } = renderForm();
    await wrapper.get('form').trigger('submit');
    await flushPromises();
    expect(sent).toEqual([]);
    expect(wrapper.get('[role="alert"]').text()).toBe('You need to select at least one business unit (or all).');

    await checkbox(wrapper, 'Jug d.o.o.').setValue(true);
    await flushPromises();
    expect(wrapper.find('[role="alert"]').exists()).toBe(false);
    await wrapper.get('form').trigger('submit');
    await flushPromises();
    expect(sent.map((entries) => entries.map((entry) => entry.value))).toEqual([['s']]);
    expect(model.value).toEqual([units[1]]);
    wrapper.unmount();
  });

  it('authorizes the processing unit for good and lets "Allow all" stand for every unit', async () => {
    const { wrapper, model } = renderForm({ model: [units[0]], processingBuId: 'e' });
    await flushPromises();
    expect(model.value.map((entry) => entry.value)).toEqual(['n', 'e']);
    expect(checkbox(wrapper, 'Vzhod').attributes('disabled')).toBeDefined();
    expect(wrapper.get('[data-testid="authorized-count"]').text()).toBe('Selected: 2/3');

    await labelled(wrapper, 'Allow all').setValue(true);
    expect(model.value).toEqual([{ value: '*', title: 'All' }]);
    expect(rowNames(wrapper)).toEqual(['All business units allowed']);
    expect(wrapper.get('[data-testid="authorized-count"]').text()).toBe('Selected: 3/3');
    expect(labelled(wrapper, 'Show selected').attributes('disabled')).toBeDefined();
    expect(checkbox(wrapper, 'Select all').attributes('disabled')).toBeDefined();

    await labelled(wrapper, 'Allow all').setValue(false);
    expect(model.value).toEqual([units[2]]);
    await checkbox(wrapper, 'Select all').setValue(true);
    expect(model.value).toEqual(units);
    wrapper.unmount();
  });

  it('shows only the authorized units on request, filtered by name', async () => {
    const { wrapper } = renderForm({ model: [units[0], units[2]] });
    await labelled(wrapper, 'Show selected').setValue(true);
    expect(rowNames(wrapper)).toEqual(['Sever d.o.o.', 'Vzhod']);
    await wrapper.get('input[placeholder="Filter by name"]').setValue('jug');
    expect(rowNames(wrapper)).toEqual(['No business units selected']);
    wrapper.unmount();
  });

  it('changes nothing while disabled', async () => {
    const { wrapper } = renderForm({ model: [units[0]], disabled: true });
    const boxes = wrapper.findAll('input[type="checkbox"]');
    expect(boxes.length).toBe(2 + 1 + units.length);
    expect(boxes.filter((box) => box.attributes('disabled') === undefined)).toEqual([]);
    wrapper.unmount();
  });
});
