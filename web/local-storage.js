'use strict';
// When a separate local application serves this page on port 43177, the center's data
// live there, shared by every browser of the computer: this module replaces `CareStorage`
// by an object with the same four operations that talks to that application under
// `/api/center`. Elsewhere it changes nothing.
//
// The first load in a browser merges what this browser's own IndexedDB storage holds into
// the shared document (members, reports, employees, staff journals; rows and history only
// where the shared ones are empty) and sends every local import entry. The mark
// `marigold-shared-migrated` is set only once all of that was stored: a merge that failed
// half-way is tried again at the next load, skipping entries the application already has.
//
// Uses: CareStorage (storage.js: the browser's own storage, merged once into the shared one and
//   then replaced by it).
(() => {
  if (typeof location === 'undefined') return;
  const isLocalHost = location.hostname === '127.0.0.1' || location.hostname === 'localhost';
  if (!isLocalHost || location.port !== '43177') return;

  const PREFIX = '/api/center';
  const MIGRATED_KEY = 'marigold-shared-migrated';
  const UNREACHABLE = '공통 수급자 저장소에 연결하지 못했습니다.';
  const BASE64_SLICE = 32768;  // bytes per String.fromCharCode call, well below argument limits
  const emptyDocument = () => ({ schema: 2, rows: [], members: [], history: [], reports: [] });

  const browserStorage = CareStorage;  // this browser's IndexedDB storage, for the merge
  let revision = null;  // revision of the last answer received

  async function request(method, path, body) {
    let response;
    try {
      response = await fetch(location.origin + PREFIX + path, {
        method,
        headers: { 'Content-Type': 'application/json', 'X-Assist-Local': '1' },
        body: body === undefined ? undefined : JSON.stringify(body),
        cache: 'no-store',
      });
    } catch (error) {
      throw new Error(UNREACHABLE);
    }
    let answer;
    try {
      answer = await response.json();
    } catch (error) {
      throw new Error(UNREACHABLE);
    }
    if (!response.ok) {
      const detail = answer && typeof answer.detail === 'string' && answer.detail.trim() ? answer.detail : UNREACHABLE;
      throw new Error(detail);
    }
    return answer;
  }

  function isBytes(value) {
    return ArrayBuffer.isView(value) || Object.prototype.toString.call(value) === '[object ArrayBuffer]';
  }

  /** Standard Base64 of workbook bytes (an ArrayBuffer or a typed array). */
  function toBase64(bytes) {
    const view = ArrayBuffer.isView(bytes) ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new Uint8Array(bytes);
    let binary = '';
    for (let offset = 0; offset < view.length; offset += BASE64_SLICE) {
      binary += String.fromCharCode.apply(null, view.subarray(offset, offset + BASE64_SLICE));
    }
    return btoa(binary);
  }

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function encodeEntry(entry) {
    if (!entry) return null;
    return isBytes(entry.fileData) ? { ...entry, fileData: toBase64(entry.fileData) } : entry;
  }

  // Sends the document (and an entry) as the next revision; the answer is the new state.
  async function put(data, entry = null, options = {}) {
    const answer = await request('PUT', '/state', { revision, data, entry: encodeEntry(entry), options });
    revision = answer ? answer.revision : null;
    return answer && answer.data != null ? answer.data : data;
  }

  function appendNew(base, extra, isKnown) {
    const list = Array.isArray(base) ? base.slice() : [];
    for (const item of Array.isArray(extra) ? extra : []) {
      if (!isKnown(item)) list.push(item);
    }
    return list;
  }

  /** The shared document with what this browser kept on its own added to it. */
  function mergeDocuments(shared, local) {
    const merged = { ...(shared || emptyDocument()) };
    const sharedMembers = Array.isArray(merged.members) ? merged.members : [];
    const memberIds = new Set(sharedMembers.map((member) => member && member.id));
    const personIds = new Set(sharedMembers.map((member) => String((member && member.personId) || '').trim()).filter(Boolean));
    merged.members = appendNew(sharedMembers, local.members, (member) => {
      const personId = String((member && member.personId) || '').trim();
      return memberIds.has(member && member.id) || (personId !== '' && personIds.has(personId));
    });
    for (const key of ['rows', 'history']) {
      const sharedList = Array.isArray(merged[key]) ? merged[key] : [];
      merged[key] = sharedList.length === 0 && Array.isArray(local[key]) ? local[key] : sharedList;
    }
    for (const key of ['reports', 'employees', 'staffReports']) {
      if (!Array.isArray(local[key]) || local[key].length === 0) continue;
      const ids = new Set((Array.isArray(merged[key]) ? merged[key] : []).map((item) => item && item.id));
      merged[key] = appendNew(merged[key], local[key], (item) => ids.has(item && item.id));
    }
    return merged;
  }

  function migrated() {
    try {
      return localStorage.getItem(MIGRATED_KEY) !== null;
    } catch (error) {
      return false;
    }
  }

  // One-time merge of this browser's own storage; answers the shared document afterwards.
  async function mergeBrowserStorage(shared) {
    if (typeof indexedDB === 'undefined' || !indexedDB) return shared;  // nothing kept here
    const local = await browserStorage.load();
    let current = shared;
    if (local) {
      current = await put(mergeDocuments(shared, local));
      const stored = new Set((await listImports()).map((entry) => entry.id));
      const entries = (await browserStorage.listImports()).reverse();  // oldest first
      for (const listed of entries) {
        if (stored.has(listed.id)) continue;  // sent by an earlier, interrupted merge
        const entry = await browserStorage.getImport(listed.id);
        if (entry) current = await put(current, entry);
      }
    }
    try {
      localStorage.setItem(MIGRATED_KEY, '1');
    } catch (error) {
      // Without the mark the merge runs again next time; it adds nothing twice.
    }
    return current;
  }

  async function load() {
    const answer = await request('GET', '/state');
    revision = answer ? answer.revision : null;
    let document = answer ? answer.data : null;
    if (!migrated()) document = await mergeBrowserStorage(document);
    if (document == null) document = await put(emptyDocument());
    return document;
  }

  async function commit(data, entry = null, options = {}) {
    await put(data, entry, options);
  }

  async function listImports() {
    const answer = await request('GET', '/imports');
    const list = Array.isArray(answer) ? answer : [];
    return list
      .map(({ fileData, ...rest }) => ({ ...rest, hasFile: typeof rest.hasFile === 'boolean' ? rest.hasFile : fileData != null && fileData !== '' }))
      .sort((a, b) => {
        const x = String(a.importedAt || '');
        const y = String(b.importedAt || '');
        return x < y ? 1 : x > y ? -1 : 0;  // ISO time stamps: text order is time order
      });
  }

  async function getImport(id) {
    const entry = await request('GET', '/imports/' + encodeURIComponent(id));
    if (!entry) return undefined;
    return typeof entry.fileData === 'string' ? { ...entry, fileData: fromBase64(entry.fileData) } : entry;
  }

  CareStorage = { load, commit, listImports, getImport, revision: () => Number(revision) || 0 };
})();
