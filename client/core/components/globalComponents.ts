import { defineAsyncComponent, type App, type Component } from 'vue';
import type TextInput from './inputs/TextInput.vue';
import type SimpleTextInput from './inputs/SimpleTextInput.vue';
import type DateInput from './inputs/DateInput.vue';
import type NumberInput from './inputs/NumberInput.vue';
import type SelectInput from './inputs/SelectInput.vue';
import type AutocompleteInput from './inputs/AutocompleteInput.vue';
import type SettingsSection from './SettingsSection.vue';
import type InputWithLabel from './InputWithLabel.vue';
import type ConfirmationDialog from './ConfirmationDialog.vue';

// Loaded with the first page that uses them: the sign-in page needs none of them, and the
// toolkit's pickers and lists they bring are large.
const globalComponents: Record<string, () => Promise<{ default: Component }>> = {
  TextInput: () => import('./inputs/TextInput.vue'),
  SimpleTextInput: () => import('./inputs/SimpleTextInput.vue'),
  DateInput: () => import('./inputs/DateInput.vue'),
  NumberInput: () => import('./inputs/NumberInput.vue'),
  SelectInput: () => import('./inputs/SelectInput.vue'),
  AutocompleteInput: () => import('./inputs/AutocompleteInput.vue'),
  SettingsSection: () => import('./SettingsSection.vue'),
  InputWithLabel: () => import('./InputWithLabel.vue'),
  ConfirmationDialog: () => import('./ConfirmationDialog.vue'),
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
  for (const [name, load] of Object.entries(globalComponents)) app.component(name, defineAsyncComponent(load));
}
