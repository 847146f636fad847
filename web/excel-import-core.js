'use strict';
// The attendance import around the reading and the merge: the checks of a chosen file,
// the texts of the preview and of the report, the identity check of the recipients a file
// names, the latest contracted times per stored visit, the import entry that keeps the file
// and its changes, and the differences of an entry as the history shows them.
// Pure: no DOM, no storage, no clock (today and now come in); members are never changed in
// place. The counts per visit rule come in as issue lists, so that this core does not reach
// for the rules themselves.

/**
 * @typedef {object} ImportEntry one record of the imports store; see `entry`
 */
// Uses: CareMemberRecords (member keys), CareRecipientIdentity (number and name of a recipient).
const CareExcelImport = (() => {
  const { text, trimmed, list, object } = CareValues;
  const memberRecords = careUses('CareMemberRecords');
  const identity = careUses('CareRecipientIdentity');

  const MAX_BYTES = 10 * 1024 * 1024;
  const FILE_NAME = /\.xlsx$/i;
  const ERROR_LINES = 20;
  const SAMPLE_LINES = 5;
  const UNKNOWN = '미확인';
  const EMPTY = '-';
  const LAYOUTS = Object.freeze({ 'monthly-rfid': '월간 RFID 누적 기록', 'daily-transmission': '매일 확인 전송내용' });
  const REVISION_REASON = '기록 갱신 · 수정 전 내용 이력 보관';
  const CONFLICT_REASON = '기존 방문과 구분 필요';
  const PAST_REASON = '과거 기록 유지';
  const SNAPSHOT_FIELDS = ['start', 'end', 'date', 'syncedAt', 'fileName'];
  const MESSAGES = Object.freeze({
    busy: '파일을 읽는 중입니다. 잠시 기다려 주세요.',
    name: '.xlsx 형식의 전송내용 파일을 선택해 주세요.',
    size: '10MB 이하 파일을 선택해 주세요.',
    reading: '엑셀을 이 브라우저에서 읽는 중입니다…',
    rowErrors: '읽기 오류가 있어 가져오기를 중단했습니다. 위 오류 행을 확인해 주세요.',
    noRecords: '적용할 사용 내역이 없습니다. 기존 달력은 유지했습니다.',
    read: '파일을 읽었습니다. 계약기간 확인이 필요한 회원을 확인한 뒤 달력에 자동 적용합니다.',
    cancelled: '가져오기를 취소했습니다. 기존 회원·출퇴근 기록은 바뀌지 않았습니다.',
    saveFailed: '저장하지 못했습니다. 기존 자료는 유지했습니다.',
    failed: '가져오지 못했습니다.',
    overlap: ' (항목 간 중복 가능)',
    saved: '. 회원·달력에 저장했습니다.',
    noChanges: '변경된 내용이 없습니다.',
    emptyHistory: '이번 업데이트 이후 가져온 파일부터 이력이 쌓입니다. 기존 달력 기록은 그대로 유지됩니다.',
    noBytes: '이 원본 파일은 회원 자료 삭제로 제거됐습니다.',
    noBytesToApply: '저장된 원본 파일이 없습니다. 파일을 다시 선택해 주세요.',
    backupApply: '이 파일은 초기화 전 전체 백업입니다. 엑셀로 다시 적용하지 않습니다.',
    repairFailed: '최신 계약시간 이력을 복원하지 못했습니다. 기존 기록은 유지됩니다.',
  });

  const count = (value) => (Array.isArray(value) ? value.length : Number.isFinite(Number(value)) ? Number(value) : 0);

  /**
   * Why a chosen file cannot be read now, or "" when it can.
   * @param {{name?: string, size?: number}|null} file
   * @param {boolean} busy a read or an apply is running
   * @returns {string}
   */
  function fileProblem(file, busy) {
    if (busy) return MESSAGES.busy;
    if (!file || !FILE_NAME.test(text(file.name))) return MESSAGES.name;
    if (!(Number(file.size) <= MAX_BYTES)) return MESSAGES.size;
    return '';
  }

  // ---- the preview ----------------------------------------------------------------------

  /**
   * The visits of each rule among the issue lists of the previewed visits (a visit counts
   * once per rule).
   * @param {Array<Array<{id: number}>>} issueLists one list per visit
   * @param {Array<{id: number, label: string}>} rules
   * @returns {Array<{id: number, label: string, count: number}>}
   */
  function ruleCounts(issueLists, rules) {
    const counts = new Map(list(rules).map((rule) => [rule.id, 0]));
    for (const issues of list(issueLists)) {
      for (const id of new Set(list(issues).map((issue) => issue && issue.id))) {
        if (counts.has(id)) counts.set(id, counts.get(id) + 1);
      }
    }
    return list(rules).map((rule) => ({ id: rule.id, label: rule.label, count: counts.get(rule.id) }));
  }

  /** "월간 RFID 누적 기록 · 전체 12행 · 가져올 기록 10건 · …" of a parse result. */
  function summaryLine(parsed) {
    const result = object(parsed);
    return [
      LAYOUTS[result.sourceFormat] || text(result.sourceFormat),
      `전체 ${count(result.sourceRows)}행`,
      `가져올 기록 ${count(result.records)}건`,
      `미사용 제외 ${count(result.inactive !== undefined ? result.inactive : result.inactiveRecords)}건`,
      `동일행 중복 제외 ${count(result.duplicates)}건`,
      `사회복지사 구분 ${count(result.staffRecords)}건`,
      `읽기 오류 ${count(result.errors)}건`,
    ].join(' · ');
  }

  /** The dates the records span ("2026-03-02 ~ 2026-03-31"), "" without records. */
  function dateRange(records) {
    const dates = list(records).map((record) => text(record && record.date)).filter(Boolean).sort();
    return dates.length ? `${dates[0]} ~ ${dates[dates.length - 1]}` : '';
  }

  /** The line of the date range and the counts per rule. */
  function rulesLine(records, counts) {
    const rules = list(counts).map((rule) => `${rule.label} ${rule.count}건`).join(' · ');
    return `${dateRange(records)} / ${rules}${MESSAGES.overlap}`;
  }

  /** The first 20 row errors as "엑셀 3행: …". */
  function errorLines(errors) {
    return list(errors).slice(0, ERROR_LINES).map((error) => `엑셀 ${text(error && error.row)}행: ${text(error && error.message)}`);
  }

  const time = (value) => trimmed(value) || UNKNOWN;

  /** The first five records as the preview's table cells. */
  function sampleRows(records) {
    return list(records).slice(0, SAMPLE_LINES).map((record) => [
      text(record.date), text(record.person), text(record.worker),
      `${time(record.start)}~${time(record.end)}`, `${time(record.actualStart)}~${time(record.actualEnd)}`,
    ]);
  }

  /**
   * What the preview says and whether the apply may follow.
   * @returns {{status: string, apply: boolean}}
   */
  function outcome(parsed) {
    const result = object(parsed);
    if (count(result.errors)) return { status: MESSAGES.rowErrors, apply: false };
    if (!count(result.records)) return { status: MESSAGES.noRecords, apply: false };
    return { status: MESSAGES.read, apply: true };
  }

  // ---- the apply ------------------------------------------------------------------------

  /**
   * The first record whose recognition number belongs to an active member but whose name
   * does not match it, as the message that stops the apply; "" when all agree.
   * @param {object[]} members
   * @param {object[]} records
   * @returns {string}
   */
  function identityProblem(members, records) {
    const { normalize, match } = identity();
    // A month's file names each recipient thousands of times: the active members of a number
    // are found once, and each number and name is checked once against only them.
    const active = new Map();
    for (const member of list(members)) {
      if (!member || member.status === 'archived') continue;
      const number = normalize(member.personId);
      if (number) CareValues.append(active, number, member);
    }
    const checked = new Map();
    for (const record of list(records)) {
      const number = normalize(record && record.personId);
      const holders = number && active.get(number);
      if (!holders) continue;
      const member = holders[0];
      const key = `${number}\u0000${text(record.person)}`;
      if (!checked.has(key)) checked.set(key, match(holders, { personId: record.personId, name: record.person }));
      const result = checked.get(key);
      if (result.status === 'matched') continue;
      const shown = trimmed(record.sourcePersonName) || text(record.person);
      return `엑셀 ${text(record.excelRow)}행 · ${shown} / 등록된 이름 ${text(member.name)} / 인정번호 ${trimmed(record.personId)}: ${result.message}`;
    }
    return '';
  }

  /**
   * The members with the latest contracted times of the matched daily records: for each
   * record with a contract start and end, `latestContracts[row id]` of its member, unless a
   * snapshot synced later is stored. Members that change are new objects.
   * @param {object[]} members
   * @param {object[]} updates the records that matched a stored row, each with that row's `id`
   * @param {string} syncedAt ISO time of the import
   * @param {string} fileName
   * @returns {object[]}
   */
  function updateLatestContracts(members, updates, syncedAt, fileName) {
    const result = list(members).slice();
    const find = memberRecords().memberFinder(result);
    const indexOf = new Map(result.map((member, at) => [member, at]));
    const changed = new Map();
    for (const update of list(updates)) {
      const record = update;
      const rowId = text(record && record.id);
      if (!record || !rowId || !trimmed(record.start) || !trimmed(record.end)) continue;
      const found = find(record);
      if (!found) continue;
      const at = indexOf.get(found);
      const member = changed.get(at) || found;
      const snapshots = object(member.latestContracts);
      const stored = snapshots[rowId];
      if (stored && text(stored.syncedAt) > text(syncedAt)) continue;
      const snapshot = { start: text(record.start), end: text(record.end), date: text(record.date), syncedAt: text(syncedAt), fileName: text(fileName) };
      // The same snapshot again is no change: the start-up repair runs on every boot.
      if (stored && SNAPSHOT_FIELDS.every((field) => text(stored[field]) === snapshot[field])) continue;
      changed.set(at, { ...member, latestContracts: { ...snapshots, [rowId]: snapshot } });
    }
    for (const [at, member] of changed) result[at] = member;
    return result;
  }

  /**
   * The members with the snapshots that older imports recorded as conflicts kept for the
   * past ("과거 기록 유지"), applied in the order of the imports; `changed` tells whether
   * any member changed.
   * @param {object[]} members
   * @param {ImportEntry[]} entries import entries (without their bytes)
   * @param {object[]} storedRows
   * @returns {{members: object[], changed: boolean}}
   */
  function restoreSnapshots(members, entries, storedRows) {
    const ids = new Set(list(storedRows).map((row) => text(row && row.id)).filter(Boolean));
    const ordered = list(entries).filter(Boolean).slice().sort((a, b) => (text(a.importedAt) < text(b.importedAt) ? -1 : text(a.importedAt) > text(b.importedAt) ? 1 : 0));
    let result = list(members);
    for (const entry of ordered) {
      const updates = list(entry.conflicts)
        .filter((conflict) => conflict && conflict.reason === PAST_REASON && conflict.existing && ids.has(text(conflict.existing.id)) && conflict.incoming)
        .map((conflict) => ({ ...conflict.incoming, id: text(conflict.existing.id) }));
      if (updates.length) result = updateLatestContracts(result, updates, text(entry.importedAt), text(entry.fileName));
    }
    const changed = result.length !== list(members).length || result.some((member, at) => member !== list(members)[at]);
    return { members: changed ? result : list(members), changed };
  }

  /** The member keys of the records and withdrawn records of a file, each once. */
  function memberIds(members, records, inactiveRecords) {
    const find = memberRecords().memberFinder(list(members));
    const keys = new Set();
    for (const record of [...list(records), ...list(inactiveRecords)]) {
      if (!record) continue;
      const member = find(record);
      keys.add(member ? text(member.id) : memberRecords().keyFor(record, list(members)));
    }
    return [...keys];
  }

  /**
   * The import entry written with the commit of an import.
   * @param {object} input
   * @param {string} input.id random UUID
   * @param {string} input.fileName
   * @param {Uint8Array|ArrayBuffer} input.fileData the workbook's bytes
   * @param {object} input.parsed the parse result
   * @param {object} input.merged the merge result (its counts, revisions and conflicts)
   * @param {object[]} input.members the members after the import (for the member keys)
   * @param {number} input.recordCount records taken into the merge
   * @param {string} input.importedAt ISO time
   * @param {string} input.today Seoul date
   * @returns {ImportEntry}
   */
  function entry({ id, fileName, fileData, parsed, merged, members, recordCount, importedAt, today }) {
    if (!text(today)) throw new TypeError('CareExcelImport.entry: today is missing');
    if (!text(importedAt)) throw new TypeError('CareExcelImport.entry: importedAt is missing');
    const result = object(parsed);
    const merge = object(merged);
    const find = memberRecords().memberFinder(list(members));
    const keyOf = (row) => {
      const member = find(row || {});
      return member ? text(member.id) : memberRecords().keyFor(row || {}, list(members));
    };
    return {
      id: text(id),
      fileName: text(fileName),
      fileData,
      fileRemoved: false,
      sourceFormat: text(result.sourceFormat),
      staffRecordCount: count(result.staffRecords),
      importedAt: text(importedAt),
      computerToday: text(today),
      sourceRows: count(result.sourceRows),
      recordCount: count(recordCount),
      added: count(merge.added),
      updated: count(merge.updated),
      keptPast: count(merge.keptPast),
      revisions: list(merge.revisions).map((revision) => ({ ...revision, applied: true, reason: REVISION_REASON })),
      memberIds: memberIds(members, result.records, result.inactiveRecords),
      conflicts: list(merge.conflicts).map((conflict) => ({
        existing: conflict.existing, incoming: conflict.incoming, reason: text(conflict.reason) || CONFLICT_REASON,
        memberId: text(conflict.memberId) || keyOf(conflict.existing),
      })),
    };
  }

  /**
   * The status line of a successful import.
   * @param {string} fileName
   * @param {{added?: number, updated?: number, keptPast?: number, unchanged?: number, retired?: number}} counts
   * @param {number} archived records of recipients kept in the archive
   */
  function reportText(fileName, counts, archived) {
    const c = object(counts);
    const parts = [
      `추가 ${count(c.added)}건`, `갱신·자료 보완 ${count(c.updated)}건`, `방문 구분 확인 ${count(c.keptPast)}건`,
      `동일 ${count(c.unchanged)}건`, `미사용 전환 ${count(c.retired)}건`, `보관 유지 ${count(archived)}건`,
    ];
    return `${text(fileName)}: ${parts.join(' · ')}${MESSAGES.saved}`;
  }

  /**
   * The day the calendar shows after an import: the latest date of the imported records of
   * active members that is not after today, else today.
   */
  function focusDate(records, members, today) {
    if (!text(today)) throw new TypeError('CareExcelImport.focusDate: today is missing');
    const find = memberRecords().memberFinder(list(members));
    let latest = '';
    for (const record of list(records)) {
      const date = text(record && record.date);
      if (!date || date > today || date <= latest) continue;
      const member = find(record);
      if (member && member.status === 'archived') continue;
      latest = date;
    }
    return latest || today;
  }

  // ---- the history ----------------------------------------------------------------------

  const orEmpty = (value) => trimmed(value) || EMPTY;
  const span = (record, start, end) => `${orEmpty(record[start])}~${orEmpty(record[end])}`;
  const times = (record) => `계약 ${span(record, 'start', 'end')} / RFID ${span(record, 'actualStart', 'actualEnd')}`;

  function card(before, after, reason, conflict) {
    const old = object(before);
    const next = object(after);
    const visit = trimmed(next.date) ? next : old;
    return {
      title: `${text(visit.date)} · ${text(visit.person || old.person)} / ${text(visit.worker || old.worker)}`,
      before: `${conflict ? '기존 유지: ' : '수정 전: '}${times(old)}`,
      after: `${conflict ? '새 엑셀: ' : '적용 후: '}${times(next)}`,
      detail: `총시간 ${orEmpty(old.reportedMinutes)} → ${orEmpty(next.reportedMinutes)} · 사용여부 ${orEmpty(old.usage)} → ${orEmpty(next.usage)}`,
      reason: trimmed(reason) || PAST_REASON,
    };
  }

  /**
   * The differences dialog of an import entry, as texts: the summary lines and one card
   * per revision, then per conflict.
   * @param {ImportEntry} item
   * @param {string} importedDate the import's date as shown
   */
  function differences(item, importedDate) {
    const source = object(item);
    const revisions = list(source.revisions);
    const conflicts = list(source.conflicts);
    return {
      title: text(source.fileName),
      dates: `가져온 날짜 ${text(importedDate)} · 당시 PC 오늘 ${text(source.computerToday)}`,
      counts: `추가 ${count(source.added)}건 / 갱신 ${count(source.updated)}건 / 구분 확인 ${count(source.keptPast)}건`,
      empty: revisions.length || conflicts.length ? '' : MESSAGES.noChanges,
      cards: [
        ...revisions.map((revision) => card(revision.existing, revision.incoming, revision.reason, false)),
        ...conflicts.map((conflict) => card(conflict.existing, conflict.incoming, conflict.reason, true)),
      ],
    };
  }

  return {
    fileProblem, ruleCounts, summaryLine, dateRange, rulesLine, errorLines, sampleRows, outcome,
    identityProblem, updateLatestContracts, restoreSnapshots, memberIds, entry, reportText, focusDate, differences,
    LAYOUTS, MESSAGES, MAX_BYTES, REVISION_REASON, CONFLICT_REASON, PAST_REASON,
  };
})();
careDefine('CareExcelImport', CareExcelImport);
