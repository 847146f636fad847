// What the extension sends to the host and how it reads the answers, against a small
// fake host that records every request; and the connection screen's polling.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { callHost, dataDir, readToken } from '../server/host.js';
import { runTool, watchLane } from '../server/tools.js';
import { resultOf, tempDir } from './support.js';

const TOKEN = 'c'.repeat(64);

describe('requests to the host', () => {
  let server;
  let env;
  let seen;
  let answers;

  before(async () => {
    server = http.createServer((req, res) => {
      let body = '';
      req.on('data', (chunk) => { body += chunk; });
      req.on('end', () => {
        seen.push({ method: req.method, url: req.url, headers: req.headers, body: JSON.parse(body) });
        const [status, text] = answers.length > 1 ? answers.shift() : answers[0];
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(text);
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const folder = tempDir();
    writeFileSync(path.join(folder, 'mcp-token.txt'), ` ${TOKEN}\r\n`);
    env = { MARIGOLD_MCP_DATA_DIR: folder, MARIGOLD_MCP_PORT: String(server.address().port) };
  });
  after(() => new Promise((resolve) => server.close(resolve)));
  beforeEach(() => {
    seen = [];
    answers = [[200, '{"ok":true}']];
  });

  test('one POST to the tool route with the token and without an Origin', async () => {
    const result = await callHost('read_shared_care_case', { caseId: 'x' }, { env });
    assert.deepEqual(result, { ok: true });
    assert.equal(seen.length, 1);
    const [{ method, url, headers, body }] = seen;
    assert.equal(method, 'POST');
    assert.equal(url, '/api/care-mcp/tool');
    assert.equal(headers.host, '127.0.0.1:43176');
    assert.equal(headers['content-type'], 'application/json');
    assert.equal(headers['x-marigold-mcp-token'], TOKEN);
    assert.equal(headers.origin, undefined);
    assert.equal(headers.referer, undefined);
    assert.deepEqual(body, { name: 'read_shared_care_case', arguments: { caseId: 'x' } });
  });

  test('each conversation tool forwards its own arguments to its host tool', async () => {
    const cases = [
      ['marigold_connection_test', { stray: 1 }, 'care_connection_test', {}],
      ['marigold_list_shared_cases', {}, 'list_shared_care_cases', {}],
      ['marigold_list_shared_cases', { limit: 3, offset: 6 }, 'list_shared_care_cases', { limit: 3, offset: 6 }],
      ['marigold_read_shared_case', { caseId: 'id', extra: 'x' }, 'read_shared_care_case', { caseId: 'id' }],
      ['marigold_submit_counseling_draft',
        { caseId: 'id', mentalState: 'm', consultation: 'c', futurePlan: 'f', evidenceNotes: 'e' },
        'submit_counseling_draft',
        { caseId: 'id', mentalState: 'm', consultation: 'c', futurePlan: 'f', evidenceNotes: 'e' }],
      ['marigold_wait_session03', { channel: 'ch' }, 'take_session03_case', { channel: 'ch' }],
    ];
    for (const [name, args, hostTool, hostArgs] of cases) {
      seen = [];
      const { isError, text } = resultOf(await runTool(name, args, { env }));
      assert.equal(isError, false, `${name}: ${text}`);
      assert.deepEqual(JSON.parse(text), { ok: true }, name);
      assert.deepEqual(seen.map((r) => r.body), [{ name: hostTool, arguments: hostArgs }], name);
    }
  });

  test('an error answer is handed on as its message alone', async () => {
    for (const status of [400, 403]) {
      answers = [[status, '{"error":"공유 자료가 없거나 철회되었습니다"}']];
      const { isError, text } = resultOf(await runTool('marigold_read_shared_case', { caseId: 'x' }, { env }));
      assert.equal(isError, true);
      assert.equal(text, '공유 자료가 없거나 철회되었습니다');
    }
  });

  test('an answer that is not the host\'s JSON is reported, not passed on', async () => {
    for (const answer of [[404, '404 page not found'], [200, 'not json'], [500, '{"nothing":1}']]) {
      answers = [answer];
      const { isError, text } = resultOf(await runTool('marigold_connection_test', {}, { env }));
      assert.equal(isError, true);
      assert.match(text, new RegExp(`^금잔화 프로그램의 응답을 이해하지 못했습니다 \\(HTTP ${answer[0]}\\)`));
    }
  });

  test('the connection screen checks until the request is ready', async () => {
    answers = [
      [200, '{"state":"idle"}'], [200, '{"state":"queued"}'], [200, '{"state":"working"}'],
      [200, '{"state":"ready","caseId":"0123abcd-4567-4def-89ab-0123456789ab"}'],
    ];
    const progress = [];
    const result = resultOf(await runTool('marigold_open_session03', { channel: 'ch', waitSeconds: 60 },
      { env, intervalMs: 5, progress: (done, total, message) => progress.push({ done, total, message }) }));
    assert.equal(result.isError, false, result.text);
    assert.match(result.text, /caseId 0123abcd-4567-4def-89ab-0123456789ab/);
    assert.match(result.text, /marigold_wait_session03/);
    assert.equal(seen.length, 4);
    for (const request of seen) {
      assert.deepEqual(request.body, { name: 'check_session03_widget', arguments: { channel: 'ch' } });
    }
    assert.equal(progress.length, 3);
    assert.equal(progress[0].total, 60_000);
    assert.match(progress[1].message, /요청 대기/);
  });

  test('the connection screen hands on a host error at once', async () => {
    answers = [[200, '{"state":"idle"}'], [400, '{"error":"03번 연결 문구를 다시 복사하세요"}']];
    const result = resultOf(await runTool('marigold_open_session03', { channel: 'CH' }, { env, intervalMs: 5 }));
    assert.equal(result.isError, true);
    assert.equal(result.text, '03번 연결 문구를 다시 복사하세요');
    assert.equal(seen.length, 2);
  });

  test('the connection screen refuses a wait outside its bounds without asking the host', async () => {
    for (const waitSeconds of [9, 901, 1.5, '60']) {
      const result = resultOf(await runTool('marigold_open_session03', { channel: 'ch', waitSeconds }, { env }));
      assert.equal(result.isError, true, String(waitSeconds));
      assert.match(result.text, /waitSeconds/);
    }
    assert.equal(seen.length, 0);
  });
});

describe('the connection screen\'s wait', () => {
  test('ends at its time limit with the last state', async () => {
    let checks = 0;
    const outcome = await watchLane({
      check: async () => { checks += 1; return { state: 'queued' }; },
      intervalMs: 20,
      limitMs: 70,
    });
    assert.equal(outcome.ready, false);
    assert.equal(outcome.state, 'queued');
    assert.ok(checks >= 2, `${checks} checks`);
  });

  test('stops when the call is cancelled', async () => {
    const controller = new AbortController();
    let checks = 0;
    const waiting = watchLane({
      check: async () => { checks += 1; return { state: 'idle' }; },
      intervalMs: 10_000,
      limitMs: 60_000,
      signal: controller.signal,
    });
    setTimeout(() => controller.abort(), 20);
    await assert.rejects(waiting, /연결 화면을 닫았습니다/);
    assert.equal(checks, 1);
  });
});

describe('the data folder and the token', () => {
  test('is found the way the host finds it', () => {
    const cases = [
      [{ MARIGOLD_MCP_DATA_DIR: '/data', LOCALAPPDATA: '/ignored' }, 'linux', '/data'],
      [{ MARIGOLD_MCP_DATA_DIR: '', LOCALAPPDATA: '/local' }, 'linux', '/local/TallyValePrototype/MCP'],
      [{ XDG_CONFIG_HOME: '/xdg', HOME: '/home/u' }, 'linux', '/xdg/TallyValePrototype/MCP'],
      [{ HOME: '/home/u' }, 'linux', '/home/u/.config/TallyValePrototype/MCP'],
      [{ LOCALAPPDATA: 'C:\\Users\\u\\AppData\\Local' }, 'win32',
        'C:\\Users\\u\\AppData\\Local\\TallyValePrototype\\MCP'],
    ];
    for (const [env, platform, expected] of cases) assert.equal(dataDir(env, platform), expected);
  });

  test('a token of other than 64 characters is refused with the host\'s wording', async () => {
    const folder = tempDir();
    writeFileSync(path.join(folder, 'mcp-token.txt'), 'd'.repeat(63));
    await assert.rejects(readToken({ MARIGOLD_MCP_DATA_DIR: folder }), /^Error: 로컬 MCP 연결정보를 확인하세요/);
  });
});
