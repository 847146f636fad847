'use strict';
// A small stand-in for the local application that serves the page on port 43177: the
// center document with a revision check and the import entries, under /api/center. It
// listens on a free loopback port; `fetchFor(page origin)` gives the page a fetch that
// reaches it. Tests can make the next requests fail (`failNext`).

const http = require('node:http');

function createCenterServer({ document = null, revision = null, imports = [] } = {}) {
  const state = { document, revision, imports: new Map(imports.map((e) => [e.id, e])) };
  const requests = [];
  const failures = [];

  function answer(response, status, body) {
    response.writeHead(status, { 'Content-Type': 'application/json' });
    response.end(JSON.stringify(body));
  }

  async function handle(request, response) {
    let text = '';
    for await (const chunk of request) text += chunk;
    const body = text ? JSON.parse(text) : undefined;
    const url = new URL(request.url, 'http://localhost');
    requests.push({ method: request.method, path: url.pathname, headers: request.headers, body });

    const failure = failures.findIndex((f) => f.method === request.method && f.match(url.pathname, body));
    if (failure >= 0) {
      const [f] = failures.splice(failure, 1);
      if (typeof f.body === 'string') {  // raw text, as a proxy's error page would be
        response.writeHead(f.status, { 'Content-Type': 'text/plain' });
        response.end(f.body);
      } else {
        answer(response, f.status, f.body);
      }
      return;
    }
    if (request.headers['x-assist-local'] !== '1') return answer(response, 403, { detail: 'local header missing' });
    if (request.method === 'GET' && url.pathname === '/api/center/state') {
      return answer(response, 200, { revision: state.revision, data: state.document });
    }
    if (request.method === 'PUT' && url.pathname === '/api/center/state') {
      if (body.revision !== state.revision) return answer(response, 409, { detail: '다른 창에서 공통 자료가 변경됐습니다.' });
      if (body.entry && state.imports.has(body.entry.id)) return answer(response, 409, { detail: '이미 저장된 가져오기입니다.' });
      if (body.options && body.options.clearImports) state.imports.clear();
      if (body.entry) state.imports.set(body.entry.id, body.entry);
      state.revision = (state.revision || 0) + 1;
      state.document = body.data;
      return answer(response, 200, { revision: state.revision, data: state.document });
    }
    if (request.method === 'GET' && url.pathname === '/api/center/imports') {
      return answer(response, 200, [...state.imports.values()].map(({ fileData, ...rest }) => ({ ...rest, hasFile: !!fileData })));
    }
    const one = /^\/api\/center\/imports\/(.+)$/.exec(url.pathname);
    if (request.method === 'GET' && one) {
      const found = state.imports.get(decodeURIComponent(one[1]));
      return found ? answer(response, 200, found) : answer(response, 404, { detail: '가져오기 기록이 없습니다.' });
    }
    return answer(response, 404, { detail: 'no route' });
  }

  const server = http.createServer((request, response) => {
    handle(request, response).catch((error) => answer(response, 500, { detail: String(error) }));
  });

  return {
    state,
    requests,
    /** The next matching request answers `status` with `body` (JSON, or raw text when a string) instead. */
    failNext(method, match, status, body) {
      failures.push({ method, match, status, body });
    },
    async listen() {
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      this.origin = `http://127.0.0.1:${server.address().port}`;
      return this;
    },
    /** A fetch for a page at `pageOrigin` whose own origin is this server. */
    fetchFor(pageOrigin) {
      return (url, init) => fetch(String(url).replace(pageOrigin, this.origin), init);
    },
    close() {
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

module.exports = { createCenterServer };
