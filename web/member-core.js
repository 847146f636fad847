'use strict';
// `CareMembers`: the recipient functions that the screens call (records and keys, dates,
// schedule resolution and changes, the visit view), gathered under one name from the cores
// of one concern each. It holds no logic of its own, and no core uses it: a core names the
// core it needs. Its files are the static tags just before this one.
const CareMembers = (() => {
  const pick = (name, names) => {
    const core = careCore(name);
    if (!core) throw new Error(`${name} must load before member-core.js`);
    return Object.fromEntries(names.map((key) => {
      if (typeof core[key] !== 'function') throw new Error(`${name}.${key} is missing`);
      return [key, core[key]];
    }));
  };
  return {
    ...pick('CareDates', ['dateValid', 'addMonth', 'addDays', 'seconds', 'weekday', 'monthDates', 'calendar', 'seoulDate', 'byEffectiveFrom']),
    copyWithout: CareValues.copyWithout,
    ...pick('CareMemberRecords', [
      'numberKey', 'keyFor', 'workerKey', 'sameProvider', 'isDemo', 'workerNames', 'memberFinder', 'newMember', 'register',
      'numberTaken', 'activeRecord', 'contractAllows', 'contractTest', 'dueMembers', 'touch', 'applyActions', 'newId',
    ]),
    ...pick('CareSchedules', [
      'syncMembers', 'baseSchedules', 'protectScheduleBaselines', 'resolvedScopes', 'monthScopes', 'touchedMonths',
      'scheduleSourceKey', 'scheduleRestorationAt', 'workerAssignmentAt', 'assignedWorkerAt', 'refreshAssignedWorker', 'changeMarkers',
    ]),
    ...pick('CareScheduleChanges', ['applyScheduleChange', 'restoreScheduleRange', 'serializeDraft', 'replaceScopes']),
    ...pick('CareVisitRows', ['hasTag', 'directInput', 'referenceRecord', 'referenceTimes', 'temporalAccepted', 'comparisonSignature']),
    ...pick('CareVisitDays', ['assignmentAllows', 'retiredEmptyContract', 'annotateChanges', 'expectedProviders']),
    ...pick('CareVisitView', ['viewRows']),
    MESSAGES: careCore('CareMemberRecords').MESSAGES,
  };
})();
careDefine('CareMembers', CareMembers);
