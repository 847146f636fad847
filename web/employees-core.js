'use strict';
// The employee directory: one profile per care worker, linked from every worker that the
// attendance rows and the recipients' schedules name, and the visits of a worker's month.
// Pure: no DOM, no storage (callers pass `date`, today in Seoul; the time of a hand edit not
// handed in is the one clock's, through CareDates). Profiles are never changed in place and
// never removed: linking answers a new list whose changed profiles are new objects, so a
// failed save can put the old list back.

/**
 * @typedef {object} EmployeeProfile
 * @property {string} id "employee:" and the first worker key that named the worker, or a UUID
 * @property {string} name
 * @property {string} phone
 * @property {boolean} [phoneEdited] saved by hand: linking never fills the phone then
 * @property {string} [workerNumber]
 * @property {string} [birthDate]
 * @property {string} note
 * @property {string[]} sourceKeys worker keys ("phone:…", "name:…") linked to the profile
 * @property {string} createdAt
 * @property {string} lastSeenDate
 *
 * @typedef {object} Provider anything that names a care worker
 * @property {string} worker
 * @property {string} [workerPhone]
 * @property {string} [workerNumber]
 * @property {string} [workerBirthDate]
 *
 * @typedef {object} ServiceRow
 * @property {string} memberId
 * @property {string} person
 * @property {string} personId
 * @property {string} date
 * @property {string} start
 * @property {string} end
 * @property {number|null} visit
 * @property {string} worker
 * @property {string} source one of SOURCES
 */
// Uses: CareDates, CareMemberRecords (worker keys, sample rows, member keys), CareSchedules
// (resolved months), CareMonthly (the plan of a date), CareWeeklyContract (contract rules).
const CareEmployees = (() => {
  const { text, trimmed, squeeze, list, object } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const schedules = careUses('CareSchedules');
  const monthlyPlans = careUses('CareMonthly');
  const weeklyContracts = careUses('CareWeeklyContract');

  const WITHDRAWN = '미사용';
  const SOURCES = Object.freeze({
    monthly: '월간 일정계획',
    personal: '수급자 정보 개인시간표',
    rows: '엑셀 계약 · 개인시간표 미설정',
  });

  const digitsOf = (value) => text(value).replace(/\D+/g, '');

  // What the lookup compares of a profile. Profiles are never changed in place, so the
  // facts of one object stay true; the validation asks for them many times per check.
  const factsOf = new WeakMap();
  function facts(profile) {
    let found = factsOf.get(profile);
    if (!found) {
      found = {
        number: trimmed(profile.workerNumber),
        digits: digitsOf(profile.phone),
        keyDigits: list(profile.sourceKeys).map(text).filter((key) => key.startsWith('phone:')).map((key) => digitsOf(key.slice(6))).filter(Boolean),
        name: squeeze(profile.name),
      };
      factsOf.set(profile, found);
    }
    return found;
  }

  const isProfile = (value) => Boolean(value) && typeof value === 'object';

  /**
   * The profile of a provider, or null: by worker number, else by phone, else by name
   * (a name alone decides only when the phones do not contradict it).
   * @param {EmployeeProfile[]} employees
   * @param {Provider} provider
   * @returns {EmployeeProfile|null}
   */
  function findProfile(employees, provider) {
    const who = object(provider);
    let pool = list(employees).filter(isProfile);
    const number = trimmed(who.workerNumber);
    if (number) {
      const numbered = pool.filter((profile) => facts(profile).number === number);
      if (numbered.length === 1) return numbered[0];
      // A number that names no single profile may still be a profile without one.
      pool = pool.filter((profile) => !facts(profile).number);
    }
    const digits = digitsOf(who.workerPhone);
    if (digits) {
      const phoned = pool.filter((profile) => facts(profile).digits === digits || facts(profile).keyDigits.includes(digits));
      if (phoned.length === 1) return phoned[0];
    }
    const name = squeeze(who.worker);
    if (!name) return null;
    const named = pool.filter((profile) => facts(profile).name === name);
    if (named.length !== 1) return null;
    const own = facts(named[0]).digits;
    return !digits || !own || own === digits ? named[0] : null;
  }

  // ---- linking -----------------------------------------------------------------------

  const hasAny = (value) => list(value).length > 0;
  const plansOf = (member) => [...Object.values(object(member.monthlySchedules)), ...Object.values(object(member.longtermSchedules))];

  // Everything of a member that names a worker, in the order linking takes them.
  function memberProviders(member, push) {
    const weekly = weeklyContracts();
    if (weekly) list(weekly.rules(member)).forEach(push);
    list(member.personalSchedules).forEach(push);
    plansOf(member).forEach((plan) => list(plan && plan.scopes).forEach(push));
    for (const change of list(member.scheduleChanges)) {
      push(change);
      list(change && change.rules).filter((rule) => rule && trimmed(rule.worker)).forEach(push);
    }
    for (const change of list(member.singleScheduleChanges)) {
      push(change);
      list(change && change.entries).filter((entry) => entry && trimmed(entry.worker)).forEach(push);
    }
    const assigned = trimmed(member.assignedWorker);
    if (assigned && !/[,，]/.test(assigned) && !hasAny(member.personalSchedules) && !hasAny(member.scheduleChanges)) {
      push({ worker: assigned });
    }
  }

  /**
   * The directory with a profile for every worker that the rows and schedules name; found
   * profiles learn the worker's key, a first phone, the worker number and a birth date.
   * @param {EmployeeProfile[]} employees
   * @param {object[]} members
   * @param {object[]} rows attendance rows
   * @param {string} date today in Seoul
   * @returns {EmployeeProfile[]}
   */
  function sync(employees, members, rows, date) {
    // Looked up only once a worker is named: a document that names none links without the
    // member cores, as the shell's page does before they are loaded.
    const workerKey = (provider) => memberRecords().workerKey(provider);
    const isDemo = (row) => memberRecords().isDemo(row);
    const directory = list(employees).slice();
    const ids = new Set(directory.filter(isProfile).map((profile) => text(profile.id)));
    // A year of rows names a few dozen workers thousands of times. The lookup depends only
    // on the provider and on what the lookup compares of the directory, so its answer for
    // the same provider holds until a profile is added or its phone, number or phone keys
    // change; `generation` counts those changes.
    let generation = 0;
    // Counts every change of a profile in this run: a provider learned when the count stood
    // where it stands now has nothing more to teach its profile.
    let changes = 0;
    const answers = new Map();
    const copied = new Set();   // profiles of this run's own making, safe to extend

    // The answer slot of a provider, by its four fields in nested maps: no key text is
    // built for each of the many rows.
    const slotOf = (provider) => {
      let level = answers;
      for (const field of [provider.worker, provider.workerPhone, provider.workerNumber]) {
        const value = text(field);
        let inner = level.get(value);
        if (!inner) level.set(value, (inner = new Map()));
        level = inner;
      }
      const birth = text(provider.workerBirthDate);
      let slot = level.get(birth);
      if (!slot) level.set(birth, (slot = { generation: -1, at: -1, learnedAt: -1 }));
      return slot;
    };

    const link = (provider) => {
      if (!isProfile(provider) || !trimmed(provider.worker)) return;
      const slot = slotOf(provider);
      if (slot.generation !== generation) {
        const found = findProfile(directory, provider);
        let at = found ? directory.indexOf(found) : -1;
        if (at < 0 && (trimmed(provider.workerNumber) || digitsOf(provider.workerPhone))) at = create(provider);
        else if (at < 0) {
          // A bare name that some profile has already is that worker, or too vague to add.
          const name = squeeze(provider.worker);
          at = directory.some((profile) => isProfile(profile) && facts(profile).name === name) ? -2 : create(provider);
        }
        slot.generation = generation;
        slot.at = at;
        slot.learnedAt = -1;
      }
      if (slot.at < 0 || slot.learnedAt === changes) return;
      learn(slot.at, provider);
      slot.learnedAt = changes;
    };

    const create = (provider) => {
      const key = workerKey(provider);
      let id = `employee:${key}`;
      if (ids.has(id)) id = `employee:${key}:${directory.length}`;
      // Hand-made and imported ids are UUIDs, so only an older suffixed id can still be taken.
      for (let extra = directory.length + 1; ids.has(id); extra += 1) id = `employee:${key}:${extra}`;
      ids.add(id);
      const profile = {
        id, name: trimmed(provider.worker), phone: trimmed(provider.workerPhone), note: '', sourceKeys: [], createdAt: date, lastSeenDate: date,
      };
      directory.push(profile);
      copied.add(profile);
      generation += 1;
      changes += 1;
      return directory.length - 1;
    };

    const learn = (at, provider) => {
      const profile = directory[at];
      const key = workerKey(provider);
      const keys = list(profile.sourceKeys);
      const phone = trimmed(provider.workerPhone);
      const number = trimmed(provider.workerNumber);
      const birthDate = trimmed(provider.workerBirthDate);
      const addKey = !keys.includes(key);
      const takePhone = !profile.phoneEdited && !trimmed(profile.phone) && Boolean(phone);
      const takeNumber = Boolean(number) && text(profile.workerNumber) !== number;
      const takeBirth = Boolean(number) && Boolean(birthDate) && !trimmed(profile.birthDate);
      if (!addKey && !takePhone && !takeNumber && !takeBirth && profile.lastSeenDate === date) return;
      let next = profile;
      if (!copied.has(profile)) {
        next = { ...profile, sourceKeys: [...keys] };
        copied.add(next);
        directory[at] = next;
      }
      if (addKey) next.sourceKeys = [...list(next.sourceKeys), key];
      if (takePhone) next.phone = phone;
      if (takeNumber) next.workerNumber = number;
      if (takeBirth) next.birthDate = birthDate;
      next.lastSeenDate = date;
      // The lookup's facts of a profile of this run are stale once it learned something.
      factsOf.delete(next);
      changes += 1;
      if (takePhone || takeNumber || (addKey && key.startsWith('phone:'))) generation += 1;
    };

    for (const row of list(rows)) {
      if (!isProfile(row) || row.source !== 'excel' || row.usage === WITHDRAWN || isDemo(row)) continue;
      link(row);
    }
    for (const member of list(members)) {
      if (isProfile(member)) memberProviders(member, link);
    }
    return directory;
  }

  // ---- a worker's month ------------------------------------------------------------------

  // Whether the recipient's visits come from its schedule rather than from its rows.
  function configured(member) {
    const weekly = weeklyContracts();
    return hasAny(member.personalSchedules) || hasAny(member.scheduleChanges) || hasAny(member.singleScheduleChanges)
      || plansOf(member).length > 0 || Boolean(weekly && weekly.contract(member));
  }

  /**
   * The visits of `month` for every profile of the directory at once: the recipients'
   * schedules (or, for recipients without one, their attendance rows) resolved once, each
   * visit given to the profile its worker links to. Archived recipients are left out.
   * @param {object[]} members
   * @param {object[]} rows attendance rows
   * @param {string} month "YYYY-MM"
   * @param {EmployeeProfile[]} employees
   * @returns {Map<string, ServiceRow[]>} by profile id; profiles without visits are absent
   */
  function serviceMonth(members, rows, month, employees) {
    const byProfile = new Map();
    if (!dates().monthValid(month)) return byProfile;
    const everyone = list(members).filter(isProfile);
    const memberOf = memberRecords().memberFinder(everyone);
    const rowsOf = new Map();
    for (const row of list(rows)) {
      if (!isProfile(row) || text(row.date).slice(0, 7) !== month) continue;
      const member = memberOf(row);
      if (member) CareValues.append(rowsOf, member, row);
    }
    // Few distinct workers serve a month: each is looked up once.
    const linked = new Map();
    const profileOf = (provider) => {
      const signature = `${text(provider.worker)}\u0000${text(provider.workerPhone)}\u0000${text(provider.workerNumber)}\u0000${text(provider.workerBirthDate)}`;
      if (!linked.has(signature)) {
        const found = findProfile(employees, provider);
        linked.set(signature, found && text(found.id) ? text(found.id) : '');
      }
      return linked.get(signature);
    };
    const seen = new Set();
    const add = (profileId, member, date, start, end, visit, worker, source) => {
      const key = [profileId, text(member.id), date, start, end, worker].join('\u0000');
      if (seen.has(key)) return;
      seen.add(key);
      CareValues.append(byProfile, profileId, {
        memberId: text(member.id), person: text(member.name), personId: text(member.personId), date, start, end, visit, worker, source,
      });
    };
    const visitOf = (value) => (value === undefined || value === null || value === '' ? null : Number(value));
    for (const member of everyone) {
      if (member.status === 'archived') continue;
      if (configured(member)) {
        const monthly = monthlyPlans();
        for (const scope of schedules().monthScopes(member, month)) {
          const profileId = profileOf(scope);
          if (!profileId) continue;
          for (const entry of list(scope.entries)) {
            for (const date of list(entry.dates)) {
              if (text(date).slice(0, 7) !== month) continue;
              const source = monthly && monthly.planAt(member, date) ? SOURCES.monthly : SOURCES.personal;
              add(profileId, member, date, text(entry.start), text(entry.end), visitOf(entry.visit), text(scope.worker), source);
            }
          }
        }
      } else {
        for (const row of rowsOf.get(member) || []) {
          if (row.usage === WITHDRAWN || !text(row.start) || !text(row.end)) continue;
          const profileId = profileOf(row);
          if (profileId) add(profileId, member, text(row.date), text(row.start), text(row.end), visitOf(row.visit), text(row.worker), SOURCES.rows);
        }
      }
    }
    const order = (a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.start < b.start ? -1 : a.start > b.start ? 1 : a.person.localeCompare(b.person, 'ko'));
    for (const found of byProfile.values()) found.sort(order);
    return byProfile;
  }

  /**
   * The visits of `month` that the recipients' schedules (or, for recipients without one,
   * their attendance rows) give the worker of `profile`, by date, start and recipient name.
   * Archived recipients are left out.
   * @param {EmployeeProfile} profile
   * @param {object[]} members
   * @param {object[]} rows attendance rows
   * @param {string} month "YYYY-MM"
   * @param {EmployeeProfile[]} employees the directory the worker is looked up in
   * @returns {ServiceRow[]}
   */
  function serviceRows(profile, members, rows, month, employees) {
    if (!isProfile(profile) || !text(profile.id)) return [];
    return serviceMonth(members, rows, month, employees).get(text(profile.id)) || [];
  }

  // ---- the directory screen's rules ------------------------------------------------------

  /**
   * Whether a profile answers the directory's search: its name, phone or worker number holds
   * the text, or its phone's digits hold the digits of the text.
   */
  function matches(profile, search) {
    const wanted = trimmed(search);
    if (!wanted) return true;
    const who = object(profile);
    if ([who.name, who.phone, who.workerNumber].some((value) => text(value).includes(wanted))) return true;
    const digits = digitsOf(wanted);
    return Boolean(digits) && digitsOf(who.phone).includes(digits);
  }

  const EDIT_LIMITS = Object.freeze({ name: 100, phone: 30, workerNumber: 50, gender: 20, qualification: 100, note: 500 });
  const EDIT_FIELDS = ['name', 'phone', 'workerNumber', 'birthDate', 'gender', 'qualification', 'workStart', 'workEnd', 'note'];
  const PHONE_PATTERN = /^[0-9+() -]{5,30}$/;
  const EDIT_MESSAGES = Object.freeze({
    period: '근무 종료일이 시작일보다 빠릅니다.',
    name: '직원 성명을 입력해 주세요.',
    phone: '전화번호를 확인해 주세요.',
    duplicate: '같은 이름과 전화번호의 직원이 등록되어 있습니다.',
  });

  /**
   * The directory after a hand edit of one profile (a new one when `id` is empty).
   * @param {EmployeeProfile[]} employees
   * @param {string} id the edited profile's id, "" for a new profile
   * @param {object} values the form's fields (texts)
   * @param {{today: string, at: string, newId: string}} context today in Seoul, the time of
   *   the edit, and the UUID a new profile gets
   * @returns {{employees: EmployeeProfile[], profile: EmployeeProfile}}
   * @throws {Error} the form's message, in the order the office is told
   */
  function editProfile(employees, id, values, context) {
    const { today, at, newId } = object(context);
    if (!dates().dateValid(today)) throw new TypeError('CareEmployees.editProfile: today is missing');
    const time = dates().isoStamp(at, 'CareEmployees.editProfile');
    const directory = list(employees).slice();
    const existing = id ? directory.find((profile) => isProfile(profile) && text(profile.id) === id) : null;
    if (id && !existing) throw new TypeError(`CareEmployees.editProfile: no profile ${id}`);
    const form = Object.fromEntries(EDIT_FIELDS.map((field) => [field, trimmed(object(values)[field])]));
    for (const [field, limit] of Object.entries(EDIT_LIMITS)) form[field] = form[field].slice(0, limit);
    if (existing) form.name = text(existing.name).trim() || form.name;
    for (const field of ['birthDate', 'workStart', 'workEnd']) {
      if (form[field] && !dates().dateValid(form[field])) form[field] = '';
    }
    if (form.workStart && form.workEnd && form.workEnd < form.workStart) throw new Error(EDIT_MESSAGES.period);
    if (!form.name) throw new Error(EDIT_MESSAGES.name);
    if (form.phone && !PHONE_PATTERN.test(form.phone)) throw new Error(EDIT_MESSAGES.phone);
    if (!existing) {
      const name = squeeze(form.name);
      const digits = digitsOf(form.phone);
      if (directory.some((profile) => isProfile(profile) && squeeze(profile.name) === name && digitsOf(profile.phone) === digits)) {
        throw new Error(EDIT_MESSAGES.duplicate);
      }
      if (!text(newId)) throw new TypeError('CareEmployees.editProfile: newId is missing');
    }
    const base = existing || {
      id: `employee:${newId}`, name: form.name, phone: '', note: '', sourceKeys: [`name:${form.name}`], createdAt: today,
    };
    const keys = list(base.sourceKeys).map(text);
    for (const phone of [trimmed(base.phone), form.phone]) {
      if (phone && !keys.includes(`phone:${phone}`)) keys.push(`phone:${phone}`);
    }
    const profile = { ...base, ...form, phoneEdited: true, updatedAt: time, sourceKeys: keys };
    if (existing) directory[directory.indexOf(existing)] = profile;
    else directory.push(profile);
    return { employees: directory, profile };
  }

  return { findProfile, sync, serviceRows, serviceMonth, matches, editProfile, SOURCES, EDIT_LIMITS, EDIT_MESSAGES };
})();
careDefine('CareEmployees', CareEmployees);
