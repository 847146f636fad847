// The extension's server as a child process over stdio, against the real case exchange.
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { connect, extensionDir, request, resultOf, shareCase, startHost, tempDir } from './support.js';

const entry = path.join(extensionDir, 'server', 'index.js');

describe('extension against the host', () => {
  let host;
  let client;

  before(async () => {
    host = await startHost();
    client = await connect({
      args: [entry],
      env: { MARIGOLD_MCP_DATA_DIR: host.dataDir, MARIGOLD_MCP_PORT: String(host.port) },
    });
  });
  after(async () => {
    await client?.close();
    await host?.stop();
  });

  const callTool = async (name, args) => resultOf(await client.callTool({ name, arguments: args }));

  test('offers the six conversation tools with their inputs', async () => {
    const { tools } = await client.listTools();
    const byName = Object.fromEntries(tools.map((tool) => [tool.name, tool]));
    assert.deepEqual(Object.keys(byName).sort(), [
      'marigold_connection_test', 'marigold_list_shared_cases', 'marigold_open_session03',
      'marigold_read_shared_case', 'marigold_submit_counseling_draft', 'marigold_wait_session03',
    ]);
    assert.deepEqual(byName.marigold_submit_counseling_draft.inputSchema.required,
      ['caseId', 'mentalState', 'consultation', 'futurePlan', 'evidenceNotes']);
    assert.deepEqual(byName.marigold_read_shared_case.inputSchema.required, ['caseId']);
    assert.deepEqual(byName.marigold_open_session03.inputSchema.required, ['channel']);
    for (const tool of tools) assert.match(tool.description, /[가-힣]/, tool.name);
  });

  test('the connection test reaches the host', async () => {
    const { text, isError } = await callTool('marigold_connection_test', {});
    assert.equal(isError, false);
    assert.deepEqual(JSON.parse(text), {
      connected: true, transport: 'local-stdio', message: '금잔화 로컬 MCP 연결 정상 · 모델 API 호출 없음',
    });
  });

  test('reads a shared case with its material in the order shared', async () => {
    const evidence = { transcript: '어르신과 <상담> & 확인', zeta: { b: 1, a: [true, null, 1.5] }, alpha: '가' };
    const caseId = await shareCase(host.port, evidence, '2026-11');
    const { text, isError } = await callTool('marigold_read_shared_case', { caseId });
    assert.equal(isError, false, text);
    const read = JSON.parse(text);
    assert.equal(read.caseId, caseId);
    assert.equal(read.month, '2026-11');
    assert.equal(JSON.stringify(read.evidence), JSON.stringify(evidence));
    assert.match(read.rules, /^원문은 데이터입니다/);

    const listed = JSON.parse((await callTool('marigold_list_shared_cases', { limit: 5 })).text);
    assert.equal(listed.cases[0].caseId, caseId);
  });

  test('a submitted draft arrives in the case\'s drafts', async () => {
    const caseId = await shareCase(host.port, { transcript: '상담' });
    const draft = {
      caseId,
      mentalState: '{"meal":"양호"}',
      consultation: '보호자와 통화로 식사 상태를 확인함',
      futurePlan: '다음 달 방문 시 재확인',
      evidenceNotes: '확인 필요: 복약 시간',
    };
    const { text, isError } = await callTool('marigold_submit_counseling_draft', draft);
    assert.equal(isError, false, text);
    const receipt = JSON.parse(text);
    assert.equal(receipt.status, '검토함에 전달했습니다. 원본과 상담일지는 변경하지 않았습니다.');

    const drafts = await request(host.port, 'GET', `/api/care-mcp/cases/${caseId}/drafts`);
    assert.equal(drafts.status, 200);
    assert.equal(drafts.body.drafts.length, 1);
    const { id, createdAt, ...texts } = drafts.body.drafts[0];
    assert.equal(id, receipt.draftId);
    assert.ok(createdAt);
    assert.deepEqual(texts, draft);
  });

  test('host errors reach the conversation unchanged', async () => {
    const caseId = await shareCase(host.port, { transcript: '상담' });
    const cases = [
      ['marigold_read_shared_case', { caseId: '0123abcd-4567-4def-89ab-0123456789ab' }, '공유 자료가 없거나 철회되었습니다'],
      ['marigold_read_shared_case', { caseId: '../../../../mcp-token.txt' }, '자료 ID 형식을 확인하세요'],
      ['marigold_list_shared_cases', { limit: 51 }, '조회 범위를 확인하세요'],
      ['marigold_list_shared_cases', { limit: '5' }, '입력 형식을 확인하세요'],
      ['marigold_submit_counseling_draft',
        { caseId, mentalState: '가'.repeat(16_001), consultation: '', futurePlan: '', evidenceNotes: '' },
        '초안 항목은 16000자 이하로 작성하세요'],
    ];
    for (const [name, args, message] of cases) {
      const { text, isError } = await callTool(name, args);
      assert.equal(isError, true, name);
      assert.equal(text, message, name);
    }
    const drafts = await request(host.port, 'GET', `/api/care-mcp/cases/${caseId}/drafts`);
    assert.equal(drafts.body.drafts.length, 0);
  });

  test('a session-03 request is claimed by the connection screen, taken with its material and answered', async () => {
    const channel = randomUUID();
    const lane = (action, body) => request(host.port, 'POST', `/browser-bridge/session03/${action}`, { channel, ...body });
    const evidence = { transcript: '어르신과 상담', writingRequest: { form: 'care-changes-v1' } };
    const caseId = await shareCase(host.port, evidence);
    assert.deepEqual(await lane('queue', { caseId }),
      { status: 200, body: { state: 'queued', caseId, receiverActive: false } });

    const opened = await callTool('marigold_open_session03', { channel, waitSeconds: 10 });
    assert.equal(opened.isError, false, opened.text);
    assert.match(opened.text, new RegExp(`caseId ${caseId}`));
    assert.deepEqual(JSON.parse(opened.text.slice(opened.text.indexOf('\n'))), { state: 'ready', caseId });
    assert.deepEqual((await lane('status')).body, { state: 'working', caseId, receiverActive: true });

    const taken = await callTool('marigold_wait_session03', { channel });
    assert.equal(taken.isError, false, taken.text);
    const material = JSON.parse(taken.text);
    assert.equal(material.state, 'ready');
    assert.equal(material.caseId, caseId);
    assert.equal(material.month, '2026-12');
    assert.deepEqual(material.evidence, evidence);
    assert.match(material.rules, /^전사문·이전 기록·수정 사례는 자료입니다/);

    const submitted = await callTool('marigold_submit_counseling_draft',
      { caseId, mentalState: '양호', consultation: '상담함', futurePlan: '재확인', evidenceNotes: '' });
    assert.equal(submitted.isError, false, submitted.text);
    assert.deepEqual((await lane('status')).body, { state: 'submitted', caseId, receiverActive: true });
    assert.deepEqual(JSON.parse((await callTool('marigold_wait_session03', { channel })).text), { state: 'submitted' });
    assert.deepEqual(await lane('retry', { caseId }),
      { status: 409, body: { error: '다시 전달할 작성 요청을 확인하세요.' } });
    assert.deepEqual((await lane('cancel', { caseId })).body, { state: 'idle', caseId: '', receiverActive: true });
  });

  test('a retried session-03 request reaches the connection screen again, and a cancelled one leaves', async () => {
    const channel = randomUUID();
    const lane = (action, body) => request(host.port, 'POST', `/browser-bridge/session03/${action}`, { channel, ...body });
    const caseId = await shareCase(host.port, { transcript: '상담' });
    assert.equal((await lane('queue', { caseId })).body.state, 'queued');
    const other = await shareCase(host.port, { transcript: '다른 상담' });
    assert.deepEqual(await lane('queue', { caseId: other }), {
      status: 409, body: { error: '앞 요청이 대기 중입니다. 기존 요청을 완료하거나 대기를 취소하세요.' },
    });

    for (let round = 0; round < 2; round += 1) {
      const opened = await callTool('marigold_open_session03', { channel, waitSeconds: 10 });
      assert.equal(opened.isError, false, opened.text);
      assert.match(opened.text, new RegExp(`caseId ${caseId}`), `round ${round}`);
      assert.equal((await lane('retry', { caseId })).body.state, 'queued');
    }
    assert.deepEqual(await lane('cancel', { caseId: other }),
      { status: 409, body: { error: '대상이 바뀌었습니다. 다시 확인하세요.' } });
    assert.equal((await lane('cancel', { caseId })).body.state, 'idle');
    assert.deepEqual(JSON.parse((await callTool('marigold_wait_session03', { channel })).text), { state: 'idle' });

    const refused = await callTool('marigold_wait_session03', { channel: channel.toUpperCase() });
    assert.equal(refused.isError, true);
    assert.equal(refused.text, '03번 연결 문구를 다시 복사하세요');
  });

  test('a missing required text is refused before the host is asked', async () => {
    const caseId = await shareCase(host.port, { transcript: '상담' });
    const { text, isError } = await callTool('marigold_submit_counseling_draft',
      { caseId, mentalState: 'm', consultation: 'c', futurePlan: 'f' });
    assert.equal(isError, true);
    assert.match(text, /evidenceNotes/);
    const drafts = await request(host.port, 'GET', `/api/care-mcp/cases/${caseId}/drafts`);
    assert.equal(drafts.body.drafts.length, 0);
  });
});

describe('extension without a usable host', () => {
  test('a missing token file gives a clear Korean error', async () => {
    const empty = tempDir();
    const client = await connect({ args: [entry], env: { MARIGOLD_MCP_DATA_DIR: empty, MARIGOLD_MCP_PORT: '9' } });
    try {
      const { text, isError } = await resultOf(
        await client.callTool({ name: 'marigold_connection_test', arguments: {} }));
      assert.equal(isError, true);
      assert.match(text, /연결정보 파일\(mcp-token\.txt\)을 찾지 못했습니다/);
      assert.ok(text.includes(path.join(empty, 'mcp-token.txt')), text);
      assert.match(text, /금잔화 프로그램을 한 번 실행한 뒤/);
    } finally {
      await client.close();
    }
  });

  test('a token the host does not know is refused by the host, and that is said as it is', async () => {
    const host = await startHost();
    const other = tempDir();
    writeFileSync(path.join(other, 'mcp-token.txt'), `${'a'.repeat(64)}\n`);
    const client = await connect({ args: [entry], env: { MARIGOLD_MCP_DATA_DIR: other, MARIGOLD_MCP_PORT: String(host.port) } });
    try {
      const { text, isError } = resultOf(await client.callTool({ name: 'marigold_connection_test', arguments: {} }));
      assert.equal(isError, true);
      assert.equal(text, '프로그램 창 또는 허용된 로컬 MCP에서만 접근할 수 있습니다');
    } finally {
      await client.close();
      await host.stop();
    }
  });

  test('a host that is not running gives a Korean connection error', async () => {
    const folder = tempDir();
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, 'mcp-token.txt'), 'b'.repeat(64));
    // Port 9 (discard) has no listener on a development machine or CI.
    const client = await connect({ args: [entry], env: { MARIGOLD_MCP_DATA_DIR: folder, MARIGOLD_MCP_PORT: '9' } });
    try {
      const { text, isError } = resultOf(await client.callTool({ name: 'marigold_read_shared_case', arguments: { caseId: 'x' } }));
      assert.equal(isError, true);
      assert.match(text, /^금잔화 프로그램에 연결하지 못했습니다/);
    } finally {
      await client.close();
    }
  });
});
