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

const globalComponents = {
  TextInput,
  SimpleTextInput,
  DateInput,
  NumberInput,
  SelectInput,
  AutocompleteInput,
  SettingsSection,
  InputWithLabel,
  ConfirmationDialog,
};

// Templates that use them without an import are type-checked against the real props.
declare module 'vue' {
  interface GlobalComponents {
    TextInput: typeof TextInput;
    SimpleTextInput: typeof SimpleTextInput;
    DateInput: typeof DateInput;
    NumberInput: typeof NumberInput;
    SelectInput: typeof SelectInput;
    AutocompleteInput: typeof AutocompleteInput;
    SettingsSection: typeof SettingsSection;
    InputWithLabel: typeof InputWithLabel;
    ConfirmationDialog: typeof ConfirmationDialog;
  }
}

/** The form parts nearly every page uses, available without an import. */
export function registerGlobalComponents(app: App): void {
  for (const [name, component] of Object.entries(globalComponents)) app.component(name, component);
}
