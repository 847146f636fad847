// The packed bundle (npm run build), unpacked and started the way its manifest tells the
// desktop app to start it: it reads a shared case and submits a draft that the drafts
// route then lists.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { unpackExtension } from '@anthropic-ai/mcpb';

import { connect, extensionDir, request, resultOf, shareCase, startHost, tempDir } from './support.js';

const bundle = path.join(extensionDir, 'dist', '금잔화-로컬-MCP.mcpb');

let host;
let unpacked;
let manifest;

before(async () => {
  assert.ok(existsSync(bundle), `${bundle} is missing: run npm run build first`);
  unpacked = tempDir('marigold-bundle-');
  assert.ok(await unpackExtension({ mcpbPath: bundle, outputDir: unpacked, silent: true }));
  manifest = JSON.parse(readFileSync(path.join(unpacked, 'manifest.json'), 'utf8'));
  host = await startHost();
});
after(async () => host?.stop());

test('the manifest names the server, its tools and a Korean description', () => {
  assert.equal(manifest.name, 'marigold-local-mcp');
  assert.equal(manifest.display_name, '금잔화 로컬 MCP');
  assert.match(manifest.description, /상담 자료/);
  assert.equal(manifest.server.type, 'node');
  assert.deepEqual(manifest.tools.map((tool) => tool.name).sort(), [
    'marigold_connection_test', 'marigold_list_shared_cases', 'marigold_open_session03',
    'marigold_read_shared_case', 'marigold_submit_counseling_draft', 'marigold_wait_session03',
  ]);
  // Only what runs: the bundle tool and its packages stay out.
  assert.ok(existsSync(path.join(unpacked, 'node_modules', '@modelcontextprotocol', 'sdk')));
  assert.ok(!existsSync(path.join(unpacked, 'node_modules', '@anthropic-ai')));
  assert.ok(!existsSync(path.join(unpacked, 'test')));
});

test('started from its manifest it reads a case and submits a draft', async () => {
  const config = manifest.server.mcp_config;
  assert.equal(config.command, 'node');
  const args = config.args.map((arg) => arg.replaceAll('${__dirname}', unpacked));
  // Started from another folder, as the desktop app does, so nothing leans on the
  // working folder.
  const client = await connect({
    args,
    cwd: tempDir(),
    env: { ...config.env, MARIGOLD_MCP_DATA_DIR: host.dataDir, MARIGOLD_MCP_PORT: String(host.port) },
  });
  try {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name).sort(), manifest.tools.map((tool) => tool.name).sort());

    const caseId = await shareCase(host.port, { transcript: '번들 상담 기록' });
    const read = resultOf(await client.callTool({ name: 'marigold_read_shared_case', arguments: { caseId } }));
    assert.equal(read.isError, false, read.text);
    assert.deepEqual(JSON.parse(read.text).evidence, { transcript: '번들 상담 기록' });

    const submitted = resultOf(await client.callTool({
      name: 'marigold_submit_counseling_draft',
      arguments: { caseId, mentalState: '{}', consultation: '번들 상담', futurePlan: '계획', evidenceNotes: '' },
    }));
    assert.equal(submitted.isError, false, submitted.text);
    const { draftId } = JSON.parse(submitted.text);

    const drafts = await request(host.port, 'GET', `/api/care-mcp/cases/${caseId}/drafts`);
    assert.equal(drafts.status, 200);
    assert.deepEqual(drafts.body.drafts.map((draft) => [draft.id, draft.consultation]), [[draftId, '번들 상담']]);
  } finally {
    await client.close();
  }
});
