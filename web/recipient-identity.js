'use strict';
// Finding the member that an import names by recognition number, with its name (and birth
// date) as a check: an import changes an existing recipient only when both agree.
// Numbers and names are compared without white space and in upper case, as everywhere.
// Pure: no DOM, no storage, no clock.

// Uses: CareMemberRecords (the comparison key of numbers).
const CareRecipientIdentity = (() => {
  const MESSAGES = {
    incomplete: '인정번호가 없습니다.',
    missing: '해당 인정번호의 수급자를 먼저 등록하세요.',
    ambiguous: '동일 인정번호의 수급자가 여러 명입니다.',
    name: '인정번호는 같지만 성명이 다릅니다.',
    birth: '인정번호는 같지만 생년월일이 다릅니다.',
    strict: '이름·인정번호·생년월일을 모두 확인해야 합니다. 수급자 정보의 생년월일을 확인하세요.',
  };
  // A trailing grade such as "(3등급)" or "（인지지원등급）", spaces allowed inside.
  const GRADE_SUFFIX = /\s*[(（]\s*(?:[1-5]\s*등급|인지지원등급)\s*[)）]\s*$/;

  const { text } = CareValues;
  const memberRecords = careUses('CareMemberRecords');
  /** A number or name as compared here: white space removed, upper case. */
  const normalize = (value) => memberRecords().numberKey(value);

  /** The name without a trailing grade suffix, trimmed. */
  function cleanName(name) {
    return text(name).replace(GRADE_SUFFIX, '').trim();
  }

  /**
   * @param {object[]} members
   * @param {{personId?: string, code?: string, name?: string, person?: string, birthDate?: string}} identity
   * @param {boolean} [strict] name and both birth dates must be present
   * @returns {{status: string, message?: string, member?: object}}
   */
  function match(members, identity, strict = false) {
    const given = identity || {};
    const code = normalize(given.personId !== undefined && given.personId !== null && given.personId !== '' ? given.personId : given.code);
    const name = normalize(cleanName(given.name !== undefined && given.name !== null && given.name !== '' ? given.name : given.person));
    const birth = text(given.birthDate);
    if (!code) return { status: 'incomplete', message: MESSAGES.incomplete };
    const candidates = (Array.isArray(members) ? members : [])
      .filter((member) => member && member.status !== 'archived' && normalize(member.personId) === code);
    if (!candidates.length) return { status: 'missing', message: MESSAGES.missing };
    if (candidates.length > 1) return { status: 'ambiguous', message: MESSAGES.ambiguous };
    const member = candidates[0];
    if (name && name !== normalize(cleanName(member.name))) return { status: 'conflict', message: MESSAGES.name };
    const memberBirth = text(member.birthDate);
    if (birth && memberBirth && birth !== memberBirth) return { status: 'conflict', message: MESSAGES.birth };
    if (strict && (!name || !birth || !memberBirth)) return { status: 'incomplete', message: MESSAGES.strict };
    return { status: 'matched', member };
  }

  return { cleanName, match, normalize, MESSAGES };
})();
careDefine('CareRecipientIdentity', CareRecipientIdentity);
