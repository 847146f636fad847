// The way to the host: where its data folder is, the assistant token in it, and one
// POST to the host's tool route per call. Every failure comes back as a Korean message
// for the conversation; the host's own error messages come back unchanged.
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

export const HOST_ADDRESS = '127.0.0.1';
export const HOST_PORT = 43176;
// The host accepts only its own address as Host, whichever port a test host listens on.
const HOST_HEADER = `${HOST_ADDRESS}:${HOST_PORT}`;
const TOOL_PATH = '/api/care-mcp/tool';
const TOKEN_FILE = 'mcp-token.txt';
const TOKEN_LENGTH = 64;
// A tool call touches a few small files on the host; only a stuck host takes longer.
const REQUEST_TIMEOUT_MS = 30_000;
const MAX_ANSWER_BYTES = 8 << 20;

/** A failure whose message is meant for the conversation as it stands. */
export class HostError extends Error {}

/**
 * The host's data folder, found the way the host finds it: MARIGOLD_MCP_DATA_DIR when
 * set, otherwise the per-user local application-data folder joined with
 * TallyValePrototype and MCP.
 * @param {NodeJS.ProcessEnv} env
 * @param {NodeJS.Platform} platform
 * @returns {string}
 */
export function dataDir(env = process.env, platform = process.platform) {
  if (env.MARIGOLD_MCP_DATA_DIR) return env.MARIGOLD_MCP_DATA_DIR;
  const join = platform === 'win32' ? path.win32.join : path.posix.join;
  let base = env.LOCALAPPDATA;
  if (!base) {
    if (platform === 'win32') base = join(os.homedir(), 'AppData', 'Local');
    else if (env.XDG_CONFIG_HOME) base = env.XDG_CONFIG_HOME;
    else base = join(env.HOME || os.homedir(), '.config');
  }
  return join(base, 'TallyValePrototype', 'MCP');
}

/**
 * The assistant token of mcp-token.txt, read afresh for every call: the host creates it
 * on its first start, which may come after the extension's.
 * @param {NodeJS.ProcessEnv} env
 * @returns {Promise<string>}
 */
export async function readToken(env = process.env) {
  const file = path.join(dataDir(env), TOKEN_FILE);
  let text;
  try {
    text = await readFile(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') {
      throw new HostError(
        `금잔화 로컬 MCP 연결정보 파일(${TOKEN_FILE})을 찾지 못했습니다: ${file}\n` +
          '금잔화 프로그램을 한 번 실행한 뒤 다시 시도하세요.');
    }
    throw new HostError(`금잔화 로컬 MCP 연결정보 파일을 읽지 못했습니다: ${file} (${error.code || error.message})`);
  }
  const token = text.trim();
  if (token.length !== TOKEN_LENGTH || !/^[\x20-\x7e]+$/.test(token)) {
    throw new HostError(`로컬 MCP 연결정보를 확인하세요: ${file}`);
  }
  return token;
}

/** The port of the host: 43176, or for tests a host of their own on another port. */
function hostPort(env) {
  const given = env.MARIGOLD_MCP_PORT;
  if (!given) return HOST_PORT;
  const port = Number(given);
  if (!/^\d+$/.test(given) || port < 1 || port > 65535) {
    throw new HostError(`MARIGOLD_MCP_PORT 값을 확인하세요: ${given}`);
  }
  return port;
}

/**
 * Calls one host tool. Answers its result object, or throws a HostError whose message is
 * the host's own error text (400/403) or says what went wrong on the way.
 * @param {string} name host tool name
 * @param {object} args the tool's arguments
 * @param {{env?: NodeJS.ProcessEnv, signal?: AbortSignal}} options
 * @returns {Promise<object>}
 */
export async function callHost(name, args, { env = process.env, signal } = {}) {
  const token = await readToken(env);
  const port = hostPort(env);
  const body = Buffer.from(JSON.stringify({ name, arguments: args }), 'utf8');
  const { status, text } = await post(port, body, token, signal);
  let answer;
  try {
    answer = JSON.parse(text);
  } catch {
    throw new HostError(`금잔화 프로그램의 응답을 이해하지 못했습니다 (HTTP ${status}).`);
  }
  if (status === 200 && answer && typeof answer === 'object') return answer;
  if (answer && typeof answer.error === 'string') throw new HostError(answer.error);
  throw new HostError(`금잔화 프로그램의 응답을 이해하지 못했습니다 (HTTP ${status}).`);
}

function post(port, body, token, signal) {
  return new Promise((resolve, reject) => {
    const request = http.request({
      host: HOST_ADDRESS,
      port,
      method: 'POST',
      path: TOOL_PATH,
      // No Origin: the tool route admits the token alone, and a caller that sends the
      // local origin would be taken for the app.
      headers: {
        Host: HOST_HEADER,
        'Content-Type': 'application/json',
        'Content-Length': body.length,
        'X-Marigold-MCP-Token': token,
      },
      timeout: REQUEST_TIMEOUT_MS,
      signal,
    }, (response) => {
      const chunks = [];
      let size = 0;
      response.on('data', (chunk) => {
        size += chunk.length;
        if (size > MAX_ANSWER_BYTES) {
          request.destroy(new HostError('금잔화 프로그램의 응답이 너무 큽니다.'));
          return;
        }
        chunks.push(chunk);
      });
      response.on('end', () => resolve({ status: response.statusCode, text: Buffer.concat(chunks).toString('utf8') }));
      response.on('error', reject);
    });
    request.on('timeout', () => request.destroy(new HostError('금잔화 프로그램이 응답하지 않습니다. 잠시 뒤 다시 시도하세요.')));
    request.on('error', (error) => {
      if (error instanceof HostError) reject(error);
      else if (error.name === 'AbortError') reject(new HostError('요청이 취소되었습니다.'));
      else {
        reject(new HostError(
          '금잔화 프로그램에 연결하지 못했습니다. 프로그램이 실행 중인지 확인한 뒤 다시 시도하세요.' +
            (error.code ? ` (${error.code})` : '')));
      }
    });
    request.end(body);
  });
}
