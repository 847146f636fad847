// Test helpers: a real case exchange on a free port (the host's test server), requests
// as the web app sends them, and the extension started as a child over stdio.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const extensionDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const repoDir = path.resolve(extensionDir, '..');

export function tempDir(prefix = 'marigold-ext-') {
  return mkdtempSync(path.join(os.tmpdir(), prefix));
}

function testServerPath() {
  const given = process.env.MARIGOLD_TEST_SERVER;
  const built = path.join(repoDir, 'build', 'host',
    `care-mcp-test-server${process.platform === 'win32' ? '.exe' : ''}`);
  const file = given || built;
  if (!existsSync(file)) {
    throw new Error(`${file} is missing: build the host first ` +
      '(cmake -S . -B build -G Ninja && cmake --build build), or set MARIGOLD_TEST_SERVER');
  }
  return file;
}

/**
 * Starts the case exchange over a fresh data folder. `stop` ends it by closing its
 * standard input and removes the folder.
 */
export async function startHost() {
  const dataDir = tempDir();
  const child = spawn(testServerPath(), [dataDir], { stdio: ['pipe', 'pipe', 'inherit'] });
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const line = seen.split('\n')[0];
      if (seen.includes('\n')) resolve(Number(line));
    });
    child.on('exit', (code) => reject(new Error(`test server ended with ${code}`)));
    child.on('error', reject);
  });
  const token = readFileSync(path.join(dataDir, 'mcp-token.txt'), 'utf8');
  return {
    port,
    dataDir,
    token,
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.stdin.end();
      await ended;
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** One request to the exchange; the web app's own origin unless `headers` say more. */
export function request(port, method, target, body, headers = { Origin: 'http://127.0.0.1:43176' }) {
  const data = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const req = http.request({
      host: '127.0.0.1', port, method, path: target,
      headers: { Host: '127.0.0.1:43176', ...headers, ...(data ? { 'Content-Type': 'application/json' } : {}) },
    }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
    });
    req.on('error', reject);
    req.end(data);
  });
}

/** Shares a case as the web app does and answers its id. */
export async function shareCase(port, evidence, month = '2026-12') {
  const answer = await request(port, 'POST', '/api/care-mcp/cases', { label: '테스트', month, evidence });
  if (answer.status !== 201) throw new Error(`share failed: ${JSON.stringify(answer)}`);
  return answer.body.caseId;
}

/**
 * Starts an extension server as its desktop app would: `command` and `args` over
 * stdio, with only the environment given (plus the platform's basics).
 */
export async function connect({ command = process.execPath, args, env, cwd }) {
  const transport = new StdioClientTransport({ command, args, env, cwd, stderr: 'pipe' });
  const client = new Client({ name: 'marigold-extension-test', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

/** The text of a tool result, and whether it is an error. */
export function resultOf(result) {
  return { text: result.content.map((part) => part.text).join(''), isError: result.isError === true };
}
