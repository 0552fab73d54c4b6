// Keeps the page current: the server sends the page's sections again after
// each change of the BBS's files (as HTML it escaped), and they replace the old.
'use strict';
(function () {
  const live = document.body.dataset.live;
  const status = document.getElementById('status');
  if (!live || !window.EventSource) return;
  const source = new EventSource(live);
  source.addEventListener('open', function () {
    status.textContent = 'live';
    status.className = 'live';
  });
  source.addEventListener('error', function () {
    status.textContent = 'reconnecting';
    status.className = '';
  });
  source.addEventListener('page', function (event) {
    const sections = JSON.parse(event.data);
    for (const id of Object.keys(sections)) {
      const element = document.getElementById(id);
      if (element) element.innerHTML = sections[id];
    }
  });
})();
