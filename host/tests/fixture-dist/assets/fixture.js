// Marks the page as painted once the module has run, for the tests and the benchmark.
document.body.dataset.ready = 'yes';
requestAnimationFrame(() => { document.body.dataset.painted = String(performance.now()); });
