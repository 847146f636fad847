'use strict';
// The recipient and schedule cores loaded into one page context in page order, so that
// they find each other through the page's globals as in the browser.
const { createPage, plain } = require('./helpers/page');

const CORES = [
  'monthly-plan-core.js',
  'member-core.js',
  'weekly-contract-core.js',
  'permanent-contract-change-core.js',
  'recipient-identity.js',
  'member-assignment-core.js',
  'member-changes-core.js',
];

/** A page with the cores; `call('CareMembers.keyFor', ...args)` answers plain data. */
function corePage(options = {}) {
  const page = createPage(options).load(...CORES);
  page.call = (name, ...args) => {
    page.context.__args = JSON.parse(JSON.stringify(args));
    return plain(page.run(`${name}(...__args)`));
  };
  return page;
}

module.exports = { corePage, CORES, plain };
