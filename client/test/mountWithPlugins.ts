import { mount, type ComponentMountingOptions } from '@vue/test-utils';
import type { Component } from 'vue';
import { registerGlobalComponents } from '../core/components/globalComponents';
import { catalogue } from '../core/i18n/catalogue';
import { installValidation } from '../core/plugins/validation';
import { vuetify } from '../core/plugins/vuetify';

// jsdom has no layout observer; the toolkit only needs it to exist.
globalThis.ResizeObserver ??= class {
  observe(): void {}
  unobserve(): void {}
  disconnect(): void {}
};
// Menus and dialogs place themselves against the visual viewport, which jsdom lacks too.
globalThis.visualViewport ??= Object.assign(new EventTarget(), { width: 1280, height: 800, offsetLeft: 0, offsetTop: 0, scale: 1 }) as unknown as VisualViewport;
installValidation();

/**
 * Mounts a component with the real toolkit, catalogue, rules and the inputs every page may use
 * without importing them, in English, into the page.
 */
export function mountWithPlugins<C extends Component>(component: C, options: ComponentMountingOptions<C> = {}) {
  catalogue.global.locale.value = 'en';
  const globalComponents = { install: registerGlobalComponents };
  return mount(component, { attachTo: document.body, ...options, global: { plugins: [vuetify, catalogue, globalComponents] } } as ComponentMountingOptions<C>);
}
