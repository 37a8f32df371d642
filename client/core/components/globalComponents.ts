import type { App } from 'vue';
import TextInput from './inputs/TextInput.vue';
import SimpleTextInput from './inputs/SimpleTextInput.vue';
import DateInput from './inputs/DateInput.vue';
import NumberInput from './inputs/NumberInput.vue';
import SelectInput from './inputs/SelectInput.vue';
import AutocompleteInput from './inputs/AutocompleteInput.vue';
import SettingsSection from './SettingsSection.vue';
import InputWithLabel from './InputWithLabel.vue';
import ConfirmationDialog from './ConfirmationDialog.vue';

/** The form parts nearly every page uses, available without an import. */
export function registerGlobalComponents(app: App): void {
  app.component('TextInput', TextInput);
  app.component('SimpleTextInput', SimpleTextInput);
  app.component('DateInput', DateInput);
  app.component('NumberInput', NumberInput);
  app.component('SelectInput', SelectInput);
  app.component('AutocompleteInput', AutocompleteInput);
  app.component('SettingsSection', SettingsSection);
  app.component('InputWithLabel', InputWithLabel);
  app.component('ConfirmationDialog', ConfirmationDialog);
}
