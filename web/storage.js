'use strict';
// The center's storage in this browser: one IndexedDB database with the center state
// document (store `state`, key `main`, written whole as a new revision) and the committed
// attendance imports (store `imports`). Every module goes through `CareStorage`; none opens
// the database itself.
//
// Revisions: the page remembers the revision it loaded or last committed. A commit checks
// it inside the write transaction, so a second window of the same profile fails instead of
// overwriting the first, and keeps failing until it is reloaded.
//
// Member synchronisation hook: a document migrated from the older browser-storage layouts
// gets a member for every recipient of its rows through `CareMembers.syncMembers(members,
// rows, today)` (member-core.js, a static tag before this file). Until that module exists
// the migrated members stay as they are; see `syncMigratedMembers` below.
//
// The revision check reads `main` itself, never a smaller side record: a window still
// running an older release writes only `main`, and a check against anything else would let
// this page overwrite that window's save.
//
// `var`: local-storage.js replaces this global on port 43177 (and keeps this object for its
// one-time merge).
var CareStorage = (() => {
  const DB_NAME = 'tally-vale-records';
  const DB_VERSION = 1;
  const STATE = 'state';
  const IMPORTS = 'imports';
  const BY_IMPORTED_AT = 'byImportedAt';
  const MAIN = 'main';
  const LEGACY_STATE = 'care-center-state-v2';
  const LEGACY_ROWS = 'care-check-prototype-v1';
  const LEGACY_HISTORY = 'care-check-prototype-v1-rfid-history';
  const REMOVED_FILE_NAME = '회원 자료 삭제로 원본 제거';

  const MESSAGES = {
    noDatabase: '이 브라우저에서 기록 저장소를 열 수 없습니다. 일반 크롬·엣지 창에서 다시 열어 주세요.',
    blocked: '다른 창의 저장소 연결을 닫고 다시 시도해 주세요.',
    malformed: '기존 저장 자료 형식을 읽지 못했습니다. 원본은 유지했습니다.',
    stale: '다른 창에서 자료가 변경됐습니다. 새로고침한 뒤 다시 시도해 주세요.',
    failed: '저장하지 못했습니다. 기존 자료는 유지했습니다.',
  };

  let knownRevision = 0;
  let connection = null;

  function connect() {
    if (!connection) {
      connection = openDatabase().catch((error) => {
        connection = null;  // a later call may try again (another window closed, say)
        throw error;
      });
    }
    return connection;
  }

  function openDatabase() {
    return new Promise((resolve, reject) => {
      let request;
      try {
        if (typeof indexedDB === 'undefined' || !indexedDB) throw new Error('no IndexedDB');
        request = indexedDB.open(DB_NAME, DB_VERSION);
      } catch (error) {
        reject(new Error(MESSAGES.noDatabase));
        return;
      }
      let settled = false;
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(STATE)) db.createObjectStore(STATE);
        if (!db.objectStoreNames.contains(IMPORTS)) {
          db.createObjectStore(IMPORTS, { keyPath: 'id' }).createIndex(BY_IMPORTED_AT, 'importedAt', { unique: false });
        }
      };
      request.onblocked = () => {
        settled = true;
        reject(new Error(MESSAGES.blocked));
      };
      request.onerror = () => {
        if (!settled) reject(new Error(MESSAGES.noDatabase));
        settled = true;
      };
      request.onsuccess = () => {
        const db = request.result;
        if (settled) {  // the caller was already told to close the other window
          db.close();
          return;
        }
        settled = true;
        // A newer version opened elsewhere must not wait for this page: let it go and
        // reconnect (or fail) at the next operation.
        db.onversionchange = () => {
          db.close();
          connection = null;
        };
        db.onclose = () => {
          connection = null;
        };
        resolve(db);
      };
    });
  }

  function requestResult(request) {
    return new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  async function readMain() {
    const db = await connect();
    return requestResult(db.transaction(STATE, 'readonly').objectStore(STATE).get(MAIN));
  }

  function memberIdsOf(document) {
    const members = document && Array.isArray(document.members) ? document.members : [];
    return members.map((member) => (member && member.id != null ? String(member.id) : '')).filter(Boolean);
  }

  // The hook point of the migration: members for every recipient of the migrated rows.
  function syncMigratedMembers(members, rows) {
    if (typeof CareMembers === 'object' && CareMembers && typeof CareMembers.syncMembers === 'function') {
      return CareMembers.syncMembers(members, rows, CareClock.today());
    }
    return members;
  }

  function legacyStorage() {
    try {
      return typeof localStorage === 'undefined' ? null : localStorage;
    } catch (error) {
      return null;  // storage disabled by the browser: there is nothing older to read
    }
  }

  function parseLegacy(text) {
    try {
      return JSON.parse(text);
    } catch (error) {
      throw new Error(MESSAGES.malformed);
    }
  }

  // The document of an older layout, or null when there is none. Throws (and deletes
  // nothing) when what is there cannot be read.
  function legacyDocument(store) {
    const whole = store.getItem(LEGACY_STATE);
    if (whole !== null) {
      const document = parseLegacy(whole);
      if (!document || typeof document !== 'object' || document.schema !== 2 || !Array.isArray(document.rows) || !Array.isArray(document.members)) {
        throw new Error(MESSAGES.malformed);
      }
      return document;
    }
    const rowsText = store.getItem(LEGACY_ROWS);
    if (rowsText === null) return null;
    const rows = parseLegacy(rowsText);
    const historyText = store.getItem(LEGACY_HISTORY);
    const history = historyText === null ? [] : parseLegacy(historyText);
    if (!Array.isArray(rows) || !Array.isArray(history)) throw new Error(MESSAGES.malformed);
    return { schema: 2, rows, members: [], history };
  }

  /**
   * Loads the center state document; null when nothing was ever stored. Migrates an older
   * layout once (stored as revision 1, then its keys are deleted).
   * @returns {Promise<object|null>}
   */
  async function load() {
    const stored = await readMain();
    if (stored) {
      knownRevision = Number(stored.revision) || 0;
      return stored.data;
    }
    knownRevision = 0;
    const store = legacyStorage();
    const document = store ? legacyDocument(store) : null;
    if (!document) return null;
    document.members = syncMigratedMembers(document.members, document.rows);
    await commit(document);
    for (const key of [LEGACY_STATE, LEGACY_ROWS, LEGACY_HISTORY]) store.removeItem(key);
    return document;
  }

  // Strips the workbook bytes and the traces of deleted members from the import entries
  // that contained them; counts and revisions stay.
  function scrubImports(imports, deleted) {
    imports.openCursor().onsuccess = (event) => {
      const cursor = event.target.result;
      if (!cursor) return;
      const entry = cursor.value;
      const ids = Array.isArray(entry.memberIds) ? entry.memberIds : [];
      if (ids.some((id) => deleted.has(String(id)))) {
        entry.fileData = null;
        entry.fileName = REMOVED_FILE_NAME;
        entry.fileRemoved = true;
        entry.memberIds = ids.filter((id) => !deleted.has(String(id)));
        if (Array.isArray(entry.conflicts)) {
          entry.conflicts = entry.conflicts.filter((conflict) => !(conflict && deleted.has(String(conflict.memberId))));
        }
        cursor.update(entry);
      }
      cursor.continue();
    };
  }

  /**
   * Stores `data` as the next revision, in one transaction with the new import entry and
   * the scrubbing of imports. Resolves once the transaction has committed durably.
   * @param {object} data the whole center state document
   * @param {object|null} entry an import entry to add (an existing id fails the commit)
   * @param {{clearImports?: boolean}} options
   */
  async function commit(data, entry = null, options = {}) {
    const db = await connect();
    const next = knownRevision + 1;
    const nextMemberIds = memberIdsOf(data);
    return new Promise((resolve, reject) => {
      let failure = null;
      let tx;
      try {
        tx = db.transaction([STATE, IMPORTS], 'readwrite', { durability: 'strict' });
      } catch (error) {
        reject(new Error((error && error.message) || MESSAGES.failed));
        return;
      }
      const fail = (message) => {
        failure = failure || message;
        try { tx.abort(); } catch (error) { /* already finishing */ }
      };
      const state = tx.objectStore(STATE);
      const imports = tx.objectStore(IMPORTS);

      const write = (storedRevision, storedMemberIds) => {
        if (storedRevision !== knownRevision) {
          fail(MESSAGES.stale);
          return;
        }
        try {
          state.put({ revision: next, data }, MAIN);
          if (options && options.clearImports) {
            // Cleared before the new entry goes in: the entry of this commit is kept.
            imports.clear();
            if (entry) imports.add(entry);
          } else {
            if (entry) imports.add(entry);
            const remaining = new Set(nextMemberIds);
            const deleted = new Set(storedMemberIds.filter((id) => !remaining.has(id)));
            if (deleted.size) scrubImports(imports, deleted);
          }
        } catch (error) {
          fail((error && error.message) || MESSAGES.failed);
        }
      };

      state.get(MAIN).onsuccess = (event) => {
        const stored = event.target.result;
        write(stored ? Number(stored.revision) || 0 : 0, memberIdsOf(stored && stored.data));
      };
      tx.oncomplete = () => {
        knownRevision = next;
        resolve();
      };
      tx.onabort = () => {
        reject(new Error(failure || (tx.error && tx.error.message) || MESSAGES.failed));
      };
    });
  }

  /**
   * All import entries, newest `importedAt` first, without their bytes.
   * @returns {Promise<object[]>} entries with `hasFile` instead of `fileData`
   */
  async function listImports() {
    const db = await connect();
    return new Promise((resolve, reject) => {
      const tx = db.transaction(IMPORTS, 'readonly');
      const list = [];
      tx.objectStore(IMPORTS).index(BY_IMPORTED_AT).openCursor(null, 'prev').onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) return;
        const { fileData, ...rest } = cursor.value;
        list.push({ ...rest, hasFile: fileData != null });
        cursor.continue();
      };
      tx.oncomplete = () => resolve(list);
      tx.onabort = () => reject(new Error((tx.error && tx.error.message) || MESSAGES.failed));
    });
  }

  /**
   * One whole import entry with its workbook bytes, or undefined.
   * @param {string} id
   */
  async function getImport(id) {
    const db = await connect();
    return requestResult(db.transaction(IMPORTS, 'readonly').objectStore(IMPORTS).get(id));
  }

  return { load, commit, listImports, getImport };
})();
if (typeof module === 'object' && module.exports) module.exports = CareStorage;
