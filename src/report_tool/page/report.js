'use strict';
// The tables of the report: rows come from the JSON text in the page and
// are shown a page at a time, so that a table of 100,000 rows opens at once.
// Every cell is set as text, never as markup.
(function () {
  const data = JSON.parse(document.getElementById('report-data').textContent);

  function compare(x, y) {
    return x < y ? -1 : x > y ? 1 : 0;
  }

  function setUp(section) {
    const table = data.tables[section.dataset.table];
    if (!table) return;
    const rows = table.rows;
    const columns = table.columns;
    const body = section.querySelector('tbody');
    const filter = section.querySelector('input.filter');
    const shownText = section.querySelector('.shown');
    const pageText = section.querySelector('.page');
    const previous = section.querySelector('button.previous');
    const next = section.querySelector('button.next');
    const size = section.querySelector('select.size');
    const headers = Array.from(section.querySelectorAll('thead th'));

    let order = rows.map((row, i) => i);  // every row, in the order sorted
    let shown = order;                     // the rows the filter lets through
    let searchTexts = null;                // each row's text in lower case, made at the first filter
    let sortedBy = -1;
    let descending = false;
    let page = 0;
    let pageSize = Number(size.value);

    function sortKeys(column) {
      if (!columns[column].number) return rows.map((row) => row[column].toLowerCase());
      return rows.map((row) => {
        const value = row[column] === '' ? NaN : Number(row[column]);
        return Number.isNaN(value) ? null : value;
      });
    }

    // Stable, and unknown numbers last whichever way it goes.
    function sortBy(column) {
      descending = sortedBy === column ? !descending : false;
      sortedBy = column;
      const keys = sortKeys(column);
      order = rows.map((row, i) => i);
      order.sort((a, b) => {
        const x = keys[a];
        const y = keys[b];
        let by = 0;
        if (x === null || y === null) {
          by = (x === null) - (y === null);
        } else {
          by = descending ? compare(y, x) : compare(x, y);
        }
        return by !== 0 ? by : a - b;
      });
      headers.forEach((header, i) => {
        header.setAttribute('aria-sort', i !== column ? 'none' : descending ? 'descending' : 'ascending');
      });
      applyFilter();
    }

    // A row is shown when it holds every word typed, in any of its cells.
    function applyFilter() {
      const words = filter.value.toLowerCase().split(/\s+/).filter((word) => word !== '');
      if (words.length === 0) {
        shown = order;
      } else {
        if (searchTexts === null) searchTexts = rows.map((row) => row.join('\n').toLowerCase());
        shown = order.filter((i) => words.every((word) => searchTexts[i].includes(word)));
      }
      page = 0;
      render();
    }

    function cell(text, number) {
      const td = document.createElement('td');
      td.textContent = text;
      if (number) td.className = 'number';
      return td;
    }

    function render() {
      const perPage = pageSize > 0 ? pageSize : Math.max(shown.length, 1);
      const pages = Math.max(1, Math.ceil(shown.length / perPage));
      page = Math.min(page, pages - 1);
      const from = page * perPage;
      const to = Math.min(shown.length, from + perPage);
      const fragment = document.createDocumentFragment();
      for (let k = from; k < to; ++k) {
        const row = rows[shown[k]];
        const tr = document.createElement('tr');
        for (let c = 0; c < columns.length; ++c) tr.appendChild(cell(row[c], columns[c].number));
        fragment.appendChild(tr);
      }
      if (shown.length === 0) {
        const td = cell(rows.length === 0 ? 'No rows.' : 'No row holds every word of the filter.', false);
        td.colSpan = columns.length;
        td.className = 'empty';
        const tr = document.createElement('tr');
        tr.appendChild(td);
        fragment.appendChild(tr);
      }
      body.replaceChildren(fragment);
      shownText.textContent = shown.length === rows.length
        ? rows.length + (rows.length === 1 ? ' row' : ' rows')
        : shown.length + ' of ' + rows.length + ' rows';
      pageText.textContent = shown.length === 0
        ? ''
        : 'rows ' + (from + 1) + '\u2013' + to + ', page ' + (page + 1) + ' of ' + pages;
      previous.disabled = page === 0;
      next.disabled = page >= pages - 1;
    }

    headers.forEach((header, i) => {
      header.querySelector('button').addEventListener('click', () => sortBy(i));
    });
    filter.addEventListener('input', applyFilter);
    previous.addEventListener('click', () => { page -= 1; render(); });
    next.addEventListener('click', () => { page += 1; render(); });
    size.addEventListener('change', () => { pageSize = Number(size.value); page = 0; render(); });
    render();
  }

  document.querySelectorAll('section.table').forEach(setUp);
})();
