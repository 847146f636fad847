'use strict';
// Which care workers serve a recipient, as the contract and the plans say, and the
// notifications when a contract hands the recipient to other workers.
// Pure: no DOM, no storage; the time and id of a notification come in as `context`.
const CareAssignments = (() => {
  const text = (value) => (value === undefined || value === null ? '' : String(value));
  const list = (value) => (Array.isArray(value) ? value : []);
  const squeeze = (value) => text(value).replace(/\s+/g, '');
  const koreanSort = (names) => [...names].sort((a, b) => a.localeCompare(b, 'ko'));

  // Cores of the page, found when called; in Node the schedule cores load by `require`.
  const node = typeof module === 'object' && module.exports && typeof require === 'function';
  const cores = () => ({
    members: typeof CareMembers === 'object' ? CareMembers : node ? require('./member-core.js') : null,
    weekly: typeof CareWeeklyContract === 'object' ? CareWeeklyContract : node ? require('./weekly-contract-core.js') : null,
    employees: typeof CareEmployees === 'object' ? CareEmployees : null,
  });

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
    const { members, weekly } = cores();
    const contract = weekly ? weekly.contract(member) : null;
    if (contract) return list(contract.rules).map(providerOf);
    if (!members) return [];
    return referenceWorkers(members.monthScopes(member, text(date).slice(0, 7)), date);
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
      const { members } = cores();
      const names = members ? members.assignedWorkerAt(member, date) : text(member.assignedWorker);
      found = names.split(/[,，]/).map((name) => ({ worker: name.trim(), workerPhone: '' }));
    }
    return distinct(found);
  }

  const namesOf = (providerList) => koreanSort(new Set(providerList.map((provider) => provider.worker.trim()).filter(Boolean)));
  const sameNames = (a, b) => koreanSort(a.split(/[,，]/).map(squeeze).filter(Boolean)).join('|')
    === koreanSort(b.split(/[,，]/).map(squeeze).filter(Boolean)).join('|');

  function uuid() {
    if (typeof crypto === 'object' && crypto && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
    const hex = Array.from({ length: 32 }, () => Math.floor(Math.random() * 16).toString(16));
    hex[12] = '4';
    hex[16] = ((parseInt(hex[16], 16) & 3) | 8).toString(16);
    const s = hex.join('');
    return `${s.slice(0, 8)}-${s.slice(8, 12)}-${s.slice(12, 16)}-${s.slice(16, 20)}-${s.slice(20)}`;
  }

  /**
   * The member with its assigned workers taken from the contract, and a notification when
   * they differ from those of `previous`.
   * @param {object} member
   * @param {string} date
   * @param {object} [previous]
   * @param {{at?: string, id?: string}} [context] the time stamp (ISO) and id of a notification
   */
  function updateFromContract(member, date, previous = member, context = {}) {
    const after = namesOf(contractProviders(member, date).map(providerOf)).join(', ');
    if (!after) return member;
    const before = text(previous.assignedWorker) || namesOf(providers(previous, date)).join(', ');
    const next = { ...member, assignedWorker: after, contractAssignment: { date, worker: after } };
    if (before && !sameNames(before, after)) {
      const notification = { id: context.id || uuid(), before, after, date, at: context.at || new Date().toISOString() };
      next.assignmentNotifications = [...list(member.assignmentNotifications), notification];
    }
    return next;
  }

  /**
   * Workers of the date without an employee profile, paired with their recipient; a
   * recipient without any worker gives one pair without a provider.
   */
  function pending(members, employees, date) {
    const { employees: directory } = cores();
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
if (typeof module === 'object' && module.exports) module.exports = CareAssignments;
