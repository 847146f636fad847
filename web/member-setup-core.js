'use strict';
// The new-member contract setup that every import of attendance or recipients passes
// through: which recipients of the imported records still need a contract period (new ones,
// ones without a period, archived ones), and the members once the office has set them up.
// Pure: no DOM, no clock (today comes in); members are never changed in place.

/**
 * @typedef {object} SetupEntry one recipient to set up
 * @property {string} key the member key of its records
 * @property {object} member a copy of the member, or a new member made from its first record
 * @property {boolean} existing the member is stored already
 * @property {boolean} archived the stored member is archived
 * @property {boolean} keepArchived an archived member stays in the archive (its records are left out)
 * @property {object[]} records its records, each with an id
 * @property {object[]} scopes its personal scopes
 * @property {boolean} configured a schedule was set up in the dialog
 * @property {string} start the contract period being set
 * @property {string} end
 * @property {string} worker the care worker chosen for its schedule
 */
// Uses: CareDates, CareMemberRecords (member keys, new members, touch).
const CareMemberSetup = (() => {
  const { text, trimmed, list } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');

  const msgPeriod = (name) => `${name}: 계약 시작일·종료일을 확인해 주세요.`;
  const msgOutside = (name) => `${name}: 설정한 계약일정이 계약기간을 벗어납니다. 계약기간 또는 일정을 수정해 주세요.`;

  const periodValid = (start, end) => dates().dateValid(start) && dates().dateValid(end) && start <= end;

  /**
   * The recipients of `records` that need a setup, in the order their records come.
   * @param {object[]} members the current members
   * @param {object[]} records imported records naming recipients (`person`, `personId`)
   * @param {() => string} newId ids for records without one
   * @returns {SetupEntry[]}
   */
  function entries(members, records, newId) {
    const everyone = list(members);
    const memberOf = memberRecords().memberFinder(everyone);
    const found = new Map();
    for (const record of list(records)) {
      if (!record) continue;
      const stored = memberOf(record);
      const key = stored ? text(stored.id) : memberRecords().keyFor(record, everyone);
      if (stored && stored.status !== 'archived' && dates().dateValid(stored.contractStart) && dates().dateValid(stored.contractEnd)) continue;
      const withId = record.id ? record : { ...record, id: newId() };
      if (!found.has(key)) {
        const member = stored ? { ...stored } : { ...memberRecords().newMember(record, ''), id: key };
        found.set(key, {
          key, member, existing: Boolean(stored), archived: Boolean(stored && stored.status === 'archived'),
          keepArchived: Boolean(stored && stored.status === 'archived'), records: [],
          scopes: list(member.personalSchedules).slice(), configured: false,
          start: trimmed(member.contractStart), end: trimmed(member.contractEnd), worker: '',
        });
      }
      found.get(key).records.push(withId);
    }
    return [...found.values()];
  }

  /** The care workers of an entry's records, told apart by telephone, else by name. */
  function workersOf(entry) {
    const seen = new Map();
    for (const record of list(entry.records)) {
      const worker = trimmed(record.worker);
      if (!worker) continue;
      const key = trimmed(record.workerPhone).replace(/\D+/g, '') || worker;
      if (!seen.has(key)) seen.set(key, { worker, workerPhone: trimmed(record.workerPhone) });
    }
    return [...seen.values()];
  }

  // Every date an entry's schedule names.
  const scheduleDates = (scopes) => list(scopes).flatMap((scope) => list(scope && scope.entries).flatMap((entry) => list(entry && entry.dates)));

  /**
   * The members and records after the setup: entries become active with their record's name,
   * their period and schedule; other stored members take the record's name. Records of
   * members kept in the archive are left out.
   * @param {object[]} members
   * @param {object[]} records the imported records in their order
   * @param {SetupEntry[]} setup
   * @param {string} today
   * @returns {{members: object[], records: object[]}}
   * @throws {Error} the first entry whose period or schedule does not hold
   */
  function compose(members, records, setup, today) {
    if (!dates().dateValid(today)) throw new TypeError('CareMemberSetup.compose: today is missing');
    const byKey = new Map(list(setup).map((entry) => [entry.key, entry]));
    const result = list(members).slice();
    const indexOf = new Map(result.map((member, at) => [text(member.id), at]));
    const memberOf = memberRecords().memberFinder(list(members));
    const done = new Set();
    const kept = [];
    // Records given ids by the setup keep them: they are the same visits the dialog showed.
    const idOf = new Map();
    for (const entry of byKey.values()) {
      let next = 0;
      for (const record of list(records)) {
        if (!record) continue;
        const stored = memberOf(record);
        const key = stored ? text(stored.id) : memberRecords().keyFor(record, list(members));
        if (key === entry.key) idOf.set(record, entry.records[next++]);
      }
    }
    for (const record of list(records)) {
      if (!record) continue;
      const stored = memberOf(record);
      const key = stored ? text(stored.id) : memberRecords().keyFor(record, list(members));
      const entry = byKey.get(key);
      const name = trimmed(record.person) || (entry ? text(entry.member.name) : text(stored && stored.name));
      if (entry) {
        if (entry.keepArchived) continue;
        if (!done.has(key)) {
          if (!periodValid(entry.start, entry.end)) throw new Error(msgPeriod(name));
          if (entry.configured && scheduleDates(entry.scopes).some((date) => date < entry.start || date > entry.end)) throw new Error(msgOutside(name));
          const member = { ...entry.member, name, status: 'active', contractStart: entry.start, contractEnd: entry.end, personalSchedules: entry.scopes };
          if (!trimmed(member.assignedWorker) && entry.worker) member.assignedWorker = entry.worker;
          if (!member.createdAt) member.createdAt = today;
          delete member.archivedAt;
          const touched = memberRecords().touch(member, today);
          if (indexOf.has(key)) result[indexOf.get(key)] = touched;
          else {
            indexOf.set(key, result.length);
            result.push(touched);
          }
          done.add(key);
        }
        kept.push(idOf.get(record) || record);
      } else if (stored && stored.status !== 'archived') {
        if (!done.has(key)) {
          result[indexOf.get(key)] = memberRecords().touch({ ...result[indexOf.get(key)], name: name || stored.name }, today);
          done.add(key);
        }
        kept.push(record);
      } else if (!stored) {
        kept.push(record);
      }
    }
    return { members: result, records: kept };
  }

  return { entries, workersOf, compose, periodValid };
})();
careDefine('CareMemberSetup', CareMemberSetup);
