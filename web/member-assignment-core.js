'use strict';
// Which care workers serve a recipient, as the contract and the plans say, and the
// notifications when a contract hands the recipient to other workers.
// Pure: no DOM, no storage; the time of a notification is `context.at`, else the one clock's
// present moment (through CareDates).

// Uses: CareDates, CareMemberRecords (ids), CareSchedules (resolved months, assigned
// workers), CareWeeklyContract, CareEmployees (profiles, when the directory is on the page).
const CareAssignments = (() => {
  const { text, list, squeeze, koreanSort } = CareValues;
  const dates = careUses('CareDates');
  const memberRecords = careUses('CareMemberRecords');
  const schedules = careUses('CareSchedules');
  const weeklyContracts = careUses('CareWeeklyContract');
  const employeeDirectory = careUses('CareEmployees');

  const providerOf = (fields) => {
    const provider = { worker: text(fields.worker).trim(), workerPhone: text(fields.workerPhone) };
    if (fields.workerNumber) provider.workerNumber = text(fields.workerNumber);
    return provider;
  };

  // The workers of the scopes on the reference day: the date itself when a visit falls on
  // it, else the first visit day after it, else the last visit day of the month.
  function referenceWorkers(scopes, date) {
    const days = [...new Set(scopes.flatMap((scope) => list(scope.entries).flatMap((entry) => list(entry.dates))))].sort();
    if (!days.length) return [];
    const day = days.includes(date) ? date : days.find((other) => other > date) || days[days.length - 1];
    return scopes
      .filter((scope) => list(scope.entries).some((entry) => list(entry.dates).includes(day)))
      .map(providerOf);
  }

  /** The workers of the weekly contract, else of the resolved month on its reference day. */
  function contractProviders(member, date) {
    const weekly = weeklyContracts();
    const contract = weekly ? weekly.contract(member) : null;
    if (contract) return list(contract.rules).map(providerOf);
    return referenceWorkers(schedules().monthScopes(member, text(date).slice(0, 7)), date);
  }

  function distinct(providers) {
    const seen = new Set();
    return providers.filter((provider) => {
      const key = `${provider.worker}\u0000${text(provider.workerNumber)}`;
      if (!provider.worker || seen.has(key)) return false;
      seen.add(key);
      return true;
    });
  }

  /** Everyone who serves the recipient in the month of `date`, by the best source there is. */
  function providers(member, date) {
    let found = contractProviders(member, date);
    if (!found.some((provider) => provider.worker)) {
      const month = text(date).slice(0, 7);
      const plan = member.longtermSchedules && member.longtermSchedules[month];
      found = plan ? referenceWorkers(list(plan.scopes), date) : [];
    }
    if (!found.some((provider) => provider.worker)) {
      const names = schedules().assignedWorkerAt(member, date);
      found = names.split(/[,，]/).map((name) => ({ worker: name.trim(), workerPhone: '' }));
    }
    return distinct(found);
  }

  const namesOf = (providerList) => koreanSort(new Set(providerList.map((provider) => provider.worker.trim()).filter(Boolean)));
  const sameNames = (a, b) => koreanSort(a.split(/[,，]/).map(squeeze).filter(Boolean)).join('|')
    === koreanSort(b.split(/[,，]/).map(squeeze).filter(Boolean)).join('|');

  /**
   * The member with its assigned workers taken from the contract, and a notification when
   * they differ from those of `previous`.
   * @param {object} member
   * @param {string} date
   * @param {object} [previous]
   * @param {{at?: string, id?: string}} [context] the time stamp (ISO) of the change (the clock's
   *   present moment by default), and the id of its notification (a new one by default)
   */
  function updateFromContract(member, date, previous = member, context = {}) {
    const given = context && context.at;
    // A stamp handed in is checked even when nothing is noted; the clock is asked only for a note.
    if (given !== undefined && given !== null) dates().isoStamp(given, 'CareAssignments.updateFromContract');
    const after = namesOf(contractProviders(member, date).map(providerOf)).join(', ');
    if (!after) return member;
    const before = text(previous.assignedWorker) || namesOf(providers(previous, date)).join(', ');
    const next = { ...member, assignedWorker: after, contractAssignment: { date, worker: after } };
    if (before && !sameNames(before, after)) {
      const at = dates().isoStamp(given, 'CareAssignments.updateFromContract');
      const notification = { id: (context && context.id) || memberRecords().newId(), before, after, date, at };
      next.assignmentNotifications = [...list(member.assignmentNotifications), notification];
    }
    return next;
  }

  /**
   * Workers of the date without an employee profile, paired with their recipient; a
   * recipient without any worker gives one pair without a provider.
   */
  function pending(members, employees, date) {
    const directory = employeeDirectory();
    // Without the directory module no worker can have a profile yet.
    const hasProfile = (provider) => Boolean(directory && directory.findProfile(employees, provider));
    const pairs = [];
    for (const member of list(members)) {
      if (!member || member.status === 'archived') continue;
      const found = providers(member, date);
      if (!found.length) {
        pairs.push({ member, provider: null });
        continue;
      }
      found.filter((provider) => !hasProfile(provider)).forEach((provider) => pairs.push({ member, provider }));
    }
    return pairs;
  }

  return { providers, contractProviders, updateFromContract, pending };
})();
careDefine('CareAssignments', CareAssignments);
