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
// The check reads a small record `revision` beside `main` (both written by every commit,
// in one transaction) instead of the document, which at a year of rows is tens of
// megabytes to read back on every save. A window of an older release writes only `main`
// and checks only `main`, so it must never write again once this layout is in use: the
// database's version 2 brings the record, its upgrade fills it from `main`, and the
// upgrade itself closes every older window's connection (they close on `versionchange`,
// and version 1 can no longer be opened). This page treats a newer version the same way:
// it closes, refuses every later operation and asks for a reload.
//
// The stored copy is taken when `commit` is called: the put is queued before anything is
// awaited, and the store's structured clone at the put is what gets written. Callers may
// therefore hand over the live copy itself; changes they make afterwards never reach the
// store.
//
// Member synchronisation: a document migrated from the older browser-storage layouts gets
// a member for every recipient of its rows through `CareMembers.syncMembers(members, rows,
// today)` (member-core.js, a static tag before this file); see `syncMigratedMembers` below.
//
// `var`: local-storage.js replaces this global on port 43177 (and keeps this object for its
// one-time merge).
//
// Uses: CareMembers (a member for every recipient of migrated rows), CareClock (today).
var CareStorage = (() => {
  const DB_NAME = 'tally-vale-records';
  const DB_VERSION = 2;           // 2: the revision record beside `main`
  const STATE = 'state';
  const IMPORTS = 'imports';
  const BY_IMPORTED_AT = 'byImportedAt';
  const MAIN = 'main';
  const REVISION = 'revision';    // {revision}: the revision of `main`, read by every commit
  // Sent on the page (`window`) when another window's newer version closed this page's
  // connection; `detail.message` says what to tell the user.
  const CLOSED_EVENT = 'care-storage-closed';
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
    newer: '저장소가 이 화면보다 새 버전입니다. 이 창에서는 저장하지 않습니다. 새로고침해 주세요.',
    closed: '다른 창에서 저장소를 새 버전으로 열어 이 창의 연결을 닫았습니다. 새로고침해 주세요.',
    quota: '브라우저의 저장 공간이 부족합니다. 기존 자료는 유지했습니다. 브라우저 설정에서 저장 공간을 확보한 뒤 다시 시도해 주세요.',
  };
  const OWN = new Set(Object.values(MESSAGES));

  // What the office reads of a failure: one of these messages, never the browser's own
  // (English) text of an exception; a full disk has a message of its own.
  function reasonOf(error) {
    if (error && error.name === 'QuotaExceededError') return MESSAGES.quota;
    const message = error && typeof error.message === 'string' ? error.message : '';
    return OWN.has(message) ? message : MESSAGES.failed;
  }

  let knownRevision = 0;
  // Member ids of the document at the known revision: the commit's revision check makes
  // them those of the stored document, so scrubbing needs no read of it.
  let knownMemberIds = [];
  let connection = null;   // the promise of the open connection
  let database = null;     // that connection once open, so that a commit can put at once
  let retired = null;      // the error of every operation after a newer version took over

  function connect() {
    if (retired) return Promise.reject(retired);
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
      request.onupgradeneeded = (event) => {
        const db = request.result;
        const state = db.objectStoreNames.contains(STATE) ? request.transaction.objectStore(STATE) : db.createObjectStore(STATE);
        if (!db.objectStoreNames.contains(IMPORTS)) {
          db.createObjectStore(IMPORTS, { keyPath: 'id' }).createIndex(BY_IMPORTED_AT, 'importedAt', { unique: false });
        }
        // From now on commits check this record; it starts at the revision that older
        // windows last wrote into `main`. One read of the document, once per profile.
        if (event.oldVersion < 2) {
          state.get(MAIN).onsuccess = (read) => {
            const stored = read.target.result;
            if (stored) state.put({ revision: revisionOf(stored) }, REVISION);
          };
        }
      };
      request.onblocked = () => {
        settled = true;
        reject(new Error(MESSAGES.blocked));
      };
      request.onerror = () => {
        const newer = request.error && request.error.name === 'VersionError';
        if (!settled) reject(new Error(newer ? MESSAGES.newer : MESSAGES.noDatabase));
        settled = true;
      };
      request.onsuccess = () => {
        const db = request.result;
        if (settled) {  // the caller was already told to close the other window
          db.close();
          return;
        }
        settled = true;
        // A newer version opened elsewhere must not wait for this page, and this page must
        // not write beside it: let the connection go for good.
        db.onversionchange = () => {
          db.close();
          retire();
        };
        // Closed by the browser (site data cleared, say): reconnect at the next operation;
        // the revision check then refuses to write over what is no longer there.
        db.onclose = () => {
          connection = null;
          database = null;
        };
        database = db;
        resolve(db);
      };
    });
  }

  function retire() {
    retired = new Error(MESSAGES.closed);
    connection = null;
    database = null;
    if (typeof dispatchEvent === 'function' && typeof CustomEvent === 'function') {
      dispatchEvent(new CustomEvent(CLOSED_EVENT, { detail: { message: MESSAGES.closed } }));
    }
  }

  function revisionOf(record) {
    return record ? Number(record.revision) || 0 : 0;
  }

  function requestResult(request) {
    return new Promise((resolve, reject) => {
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  // `main` and the revision record, read together so that they belong to one commit.
  async function readState() {
    const db = await connect();
    return new Promise((resolve, reject) => {
      const tx = db.transaction(STATE, 'readonly');
      const state = tx.objectStore(STATE);
      const read = {};
      state.get(MAIN).onsuccess = (event) => { read.main = event.target.result; };
      state.get(REVISION).onsuccess = (event) => { read.revision = event.target.result; };
      tx.oncomplete = () => resolve(read);
      tx.onabort = () => reject(new Error(reasonOf(tx.error)));
    });
  }

  function memberIdsOf(document) {
    const members = document && Array.isArray(document.members) ? document.members : [];
    return members.map((member) => (member && member.id != null ? String(member.id) : '')).filter(Boolean);
  }

  // The migration's members: one for every recipient of the migrated rows.
  function syncMigratedMembers(members, rows) {
    return CareMembers.syncMembers(members, rows, CareClock.today());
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
    const { main, revision } = await readState();
    knownRevision = revisionOf(revision);
    knownMemberIds = memberIdsOf(main && main.data);
    if (main) return main.data;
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
   * the scrubbing of imports. Resolves once the transaction has committed durably. What is
   * stored is `data` as it is at this call; later changes of it are not.
   * @param {object} data the whole center state document
   * @param {object|null} entry an import entry to add (an existing id fails the commit)
   * @param {{clearImports?: boolean}} options
   */
  async function commit(data, entry = null, options = {}) {
    if (retired) throw retired;
    // Once open, nothing is awaited before the put below.
    const db = database || await connect();
    const next = knownRevision + 1;
    const nextMemberIds = memberIdsOf(data);
    return new Promise((resolve, reject) => {
      let failure = null;
      let tx;
      try {
        tx = db.transaction([STATE, IMPORTS], 'readwrite', { durability: 'strict' });
      } catch (error) {
        reject(new Error(reasonOf(error)));
        return;
      }
      const fail = (message) => {
        failure = failure || message;
        try { tx.abort(); } catch (error) { /* already finishing */ }
      };
      const state = tx.objectStore(STATE);
      const imports = tx.objectStore(IMPORTS);

      // Queued first, so it answers before the writes below; a stale revision aborts the
      // transaction, and every write queued with it.
      state.get(REVISION).onsuccess = (event) => {
        if (revisionOf(event.target.result) !== knownRevision) fail(MESSAGES.stale);
      };
      try {
        state.put({ revision: next, data }, MAIN);
        state.put({ revision: next }, REVISION);
        if (options && options.clearImports) {
          // Cleared before the new entry goes in: the entry of this commit is kept.
          imports.clear();
          if (entry) imports.add(entry);
        } else {
          if (entry) imports.add(entry);
          const remaining = new Set(nextMemberIds);
          const deleted = new Set(knownMemberIds.filter((id) => !remaining.has(id)));
          if (deleted.size) scrubImports(imports, deleted);
        }
      } catch (error) {
        fail(reasonOf(error));
      }

      tx.oncomplete = () => {
        knownRevision = next;
        knownMemberIds = nextMemberIds;
        resolve();
      };
      tx.onabort = () => {
        reject(new Error(failure || reasonOf(tx.error)));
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
      tx.onabort = () => reject(new Error(reasonOf(tx.error)));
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

  /** The revision loaded or last committed (0 before anything was stored). */
  const currentRevision = () => knownRevision;

  return { load, commit, listImports, getImport, revision: currentRevision };
})();
if (typeof module === 'object' && module.exports) module.exports = CareStorage;
