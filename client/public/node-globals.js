// Some libraries still look for a server-side environment. Loaded as a file of its own, before
// the modules, because the content security policy allows no script written into the page.
window.global = window;
window.process = { env: { DEBUG: undefined } };
window.exports = {};
