'use strict';
// Recipient toolbar of the member screens. For now: the change capture of personal data,
// installed as the member step of every save.
//
// Uses: CareMemberChanges (the change capture), center-state.js: CARE_SAVE_STEPS (its step of
//   every save).

// Record changes of personal data with every commit.
CARE_SAVE_STEPS.memberChanges = (base, members, at) => CareMemberChanges.capture(base, members, at);
