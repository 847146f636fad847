'use strict';
// The center's copy on the host. The page asks the browser to keep its storage, hands the
// whole center state document to the host after the first successful save of each day and
// when the program is quit, offers the host's newest copy at start when this browser's
// storage is empty (or much older), and lists the host's copies in the recipient screen's
// backup panel. A restore asks first and commits every field of the copy through the owner
// of the center state as a new revision: nothing of the page's own is merged into it.
//
// Uses: CareCenter (the live copy and its commit), CareStorage (the revision), CareHostBackup
//   (bodies, offers, labels), CareClock (today and the time of a save); bootstrap.js:
//   CARE_BOOT_STEPS (the offer at start), CARE_DESKTOP_LAUNCH_KEY (the bridge key of a hosted
//   window); app.js: el; members.js: careConfirm.

const HostBackup = (() => {
  const LOCAL_ORIGIN = 'http://127.0.0.1:43176';
  const BRIDGE_KEY_STORE = 'marigold-claude-bridge';
  const SENT_AT_STORE = 'marigold-host-backup-sent-at';
  const SAVED_AT_STORE = 'marigold-last-save-at';
  const MSG_PERSIST_DENIED = '이 브라우저가 저장공간 보존을 허락하지 않았습니다. 디스크가 부족하거나 인터넷 사용 기록을 지우면 브라우저의 자료가 지워질 수 있습니다. 프로그램이 PC에 날마다 백업을 보관하니 아래 목록에서 복원할 수 있습니다.';
  const MSG_PERSIST_GRANTED = '브라우저 저장공간 보존이 켜져 있습니다.';
  const MSG_NO_HOST = 'PC의 금잔화 프로그램에 연결되지 않아 PC 백업을 볼 수 없습니다.';
  const MSG_NONE = 'PC에 보관된 백업이 아직 없습니다. 처음 저장하면 그날의 백업이 만들어집니다.';
  const MSG_SENT = (label) => `PC에 백업했습니다: ${label}`;
  const MSG_SEND_FAILED = 'PC 백업을 보내지 못했습니다. 브라우저의 자료는 그대로입니다. 다음 저장 때 다시 보냅니다.';
  const MSG_ASK = (label) => `PC에 보관된 백업 ${label}을 복원할까요?`;
  const MSG_ASK_TEXT = '지금 이 브라우저의 자료 전체를 백업 시점의 자료로 바꿉니다(새 저장본으로 저장). 합치지 않습니다. 출퇴근 가져오기 이력의 원본 엑셀 파일은 백업에 들어 있지 않습니다.';
  const MSG_OFFER = (label) => `이 브라우저에 저장된 자료가 없거나 PC 백업보다 오래되었습니다. PC 백업 ${label}을 복원할까요?`;
  const MSG_RESTORED = (label) => `PC 백업 ${label}을 복원했습니다.`;
  const MSG_RESTORE_FAILED = '복원하지 못했습니다. 기존 자료는 유지했습니다.';

  const byId = (id) => (typeof document === 'undefined' ? null : document.getElementById(id));
  const panelStatus = () => byId('hostBackupStatus');
  const persistLine = () => byId('hostBackupPersist');

  function readStore(key) {
    try { return localStorage.getItem(key) || ''; } catch (_) { return ''; }
  }
  function writeStore(key, value) {
    try { localStorage.setItem(key, value); } catch (_) { /* without local storage the copy is sent again next time */ }
  }

  // The built-in copy talks to its own host; the hosted copy through the bridge, with its key.
  function route(suffix = '') {
    if (location.origin === LOCAL_ORIGIN) return { url: `/api/care-backups${suffix}`, headers: {} };
    let key = CARE_DESKTOP_LAUNCH_KEY;
    if (!key) { try { key = sessionStorage.getItem(BRIDGE_KEY_STORE); } catch (_) { key = null; } }
    if (!key) return null;
    return { url: `${LOCAL_ORIGIN}/browser-bridge/care-backups${suffix}`, headers: { 'X-Marigold-Browser-Key': key } };
  }

  async function ask(method, suffix = '', body = undefined) {
    const target = route(suffix);
    if (!target) throw new Error(MSG_NO_HOST);
    const init = { method, headers: { ...target.headers }, cache: 'no-store', credentials: 'omit' };
    if (body !== undefined) {
      init.headers['Content-Type'] = 'application/json';
      init.body = body;
    }
    const answer = await fetch(target.url, init);
    const text = await answer.text();
    let value = null;
    try { value = JSON.parse(text); } catch (_) { value = null; }
    if (!answer.ok) throw new Error((value && value.error) || MSG_SEND_FAILED);
    return value;
  }

  let sending = null;
  /** Hands the whole document to the host; answers whether it was stored. Never throws. */
  async function handOver() {
    const fields = CareCenter.snapshot();
    // An emptied page never replaces the day's copy of a real center.
    if (CareHostBackup.isEmpty(fields)) return false;
    if (sending) return sending;
    const savedAt = readStore(SAVED_AT_STORE) || CareClock.now();
    const sentAt = CareClock.now();
    sending = (async () => {
      try {
        const body = JSON.stringify(CareHostBackup.payload(fields, CareStorage.revision(), savedAt));
        const copy = await ask('POST', '', body);
        writeStore(SENT_AT_STORE, sentAt);
        const status = panelStatus();
        if (status) status.textContent = MSG_SENT(CareHostBackup.label(copy));
        refreshList();
        return true;
      } catch (error) {
        const status = panelStatus();
        if (status) status.textContent = MSG_SEND_FAILED;
        return false;
      } finally {
        sending = null;
      }
    })();
    return sending;
  }

  function onSaved(ok) {
    if (!ok) return;
    writeStore(SAVED_AT_STORE, CareClock.now());
    if (CareHostBackup.due(readStore(SENT_AT_STORE), CareClock.now())) handOver();
  }

  async function restore(copy) {
    const label = CareHostBackup.label(copy);
    const status = panelStatus();
    try {
      const body = await ask('GET', `/${encodeURIComponent(copy.id)}`);
      const result = await CareCenter.commit(CareHostBackup.restoredFields(body));
      if (!result.ok) throw new Error(result.message || MSG_RESTORE_FAILED);
      if (status) status.textContent = MSG_RESTORED(label);
      return true;
    } catch (error) {
      if (status) status.textContent = (error && error.message) || MSG_RESTORE_FAILED;
      return false;
    }
  }

  async function confirmRestore(copy) {
    const label = CareHostBackup.label(copy);
    if (!(await careConfirm(MSG_ASK(label), MSG_ASK_TEXT))) return false;
    return restore(copy);
  }

  async function refreshList() {
    const listing = byId('hostBackupList');
    if (!listing) return [];
    let copies = [];
    try {
      const answer = await ask('GET');
      copies = Array.isArray(answer && answer.backups) ? answer.backups : [];
    } catch (error) {
      listing.replaceChildren(el('li', (error && error.message) || MSG_NO_HOST, 'muted'));
      return [];
    }
    if (!copies.length) {
      listing.replaceChildren(el('li', MSG_NONE, 'muted'));
      return [];
    }
    listing.replaceChildren(...copies.map((copy) => {
      const item = el('li', CareHostBackup.label(copy), 'host-backup-item');
      const button = el('button', '복원');
      button.type = 'button';
      button.dataset.hostBackupId = String(copy.id || '');
      button.addEventListener('click', () => confirmRestore(copy));
      item.append(' ', button);
      return item;
    }));
    return copies;
  }

  /** At start: the host's newest copy, offered when this browser holds nothing or much older data. */
  async function offerAtStart() {
    const copies = await refreshList();
    const offered = CareHostBackup.offerable(CareCenter.snapshot(), readStore(SAVED_AT_STORE), copies);
    if (!offered) return false;
    const label = CareHostBackup.label(offered);
    if (!(await careConfirm(MSG_OFFER(label), MSG_ASK_TEXT))) return false;
    return restore(offered);
  }

  async function askToKeepStorage() {
    const line = persistLine();
    const storage = typeof navigator === 'object' && navigator ? navigator.storage : null;
    if (!storage || typeof storage.persist !== 'function') {
      if (line) line.textContent = MSG_PERSIST_DENIED;
      const home = byId('storageKeepNotice');
      if (home) { home.textContent = MSG_PERSIST_DENIED; home.hidden = false; }
      return false;
    }
    let granted = false;
    try {
      granted = (await storage.persisted()) || (await storage.persist());
    } catch (_) {
      granted = false;
    }
    if (line) {
      line.textContent = granted ? MSG_PERSIST_GRANTED : MSG_PERSIST_DENIED;
      line.classList.toggle('is-warning', !granted);
    }
    // The home's notices say it too, where it is seen every day.
    const home = byId('storageKeepNotice');
    if (home) {
      home.textContent = granted ? '' : MSG_PERSIST_DENIED;
      home.hidden = granted;
    }
    document.documentElement.dataset.storagePersisted = granted ? 'yes' : 'no';
    return granted;
  }

  return { handOver, onSaved, restore, confirmRestore, refreshList, offerAtStart, askToKeepStorage, MSG_PERSIST_DENIED };
})();

CareCenter.onSaveEnded((ok) => HostBackup.onSaved(ok));
CARE_BOOT_STEPS.hostBackupOffer = () => HostBackup.offerAtStart();
if (typeof window === 'object' && window && typeof document === 'object' && document) {
  HostBackup.askToKeepStorage();
  // The desktop shell waits for what the page hands over before it quits the host.
  window.addEventListener('marigold-quit', (event) => {
    if (event.detail && typeof event.detail.waitFor === 'function') event.detail.waitFor(HostBackup.handOver());
  });
}
