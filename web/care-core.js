'use strict';
// The base of the pure cores: the registry through which they find each other, and the
// small readers of stored values that every core uses.
//
// A core registers itself when its file runs (`careDefine`) and names what it uses near its
// top (`careUses`); the collaborator is looked up when a function first needs it, so the
// load order of the page and of the Node tests never matters, and a core whose file is not
// on the page yet reads as null (its user goes on without it). A page script's `const` is
// a global binding but no property of the global object, hence a registry and no lookup
// by name on `window`.
//
// Dependencies point one way: dates and times → member records → schedule layers (weekly,
// monthly, permanent) → resolution → assignments and changes → visit view → visit rules and
// validation. A core never uses one after it in that chain, and never a screen.

/** @type {Map<string, object>} */
const CARE_CORES = new Map();

/**
 * Registers a core under its global's name; a name is registered once.
 * @template T
 * @param {string} name
 * @param {T} core
 * @returns {T}
 */
const careDefine = (name, core) => {
  if (CARE_CORES.has(name)) throw new Error(`${name} is registered twice`);
  CARE_CORES.set(name, core);
  return core;
};

/** The core registered as `name`, or null while its file has not run. */
const careCore = (name) => CARE_CORES.get(name) || null;

/**
 * A getter of the core `name` for its users: looked up when first called, kept once found.
 * @param {string} name
 * @returns {() => object|null}
 */
const careUses = (name) => {
  let found = null;
  return () => found || (found = careCore(name));
};

/**
 * Readers of stored values, one meaning per name, and the one small collection helper the
 * cores share. Stored records come from older versions, imports and other windows, so a
 * field may be missing or of another type.
 */
const CareValues = (() => {
  const INVISIBLE = /[\p{Cc}\p{Cf}]/gu;
  const text = (value) => (typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value));
  return Object.freeze({
    /** The text of a value: "" for none, a string as it is, anything else through String. */
    text,
    /** The text of a value without white space at either end. */
    trimmed: (value) => text(value).trim(),
    /**
     * The text of a value without control and format characters (NUL, bidirectional
     * overrides, zero-width characters, the byte-order mark): what a name or number from a
     * file or a field may hold, so that two texts that look alike are alike.
     */
    visible: (value) => text(value).replace(INVISIBLE, ''),
    /** As `visible`, but line breaks and tabs stay: a note's text. */
    visibleLines: (value) => text(value).replace(INVISIBLE, (found) => (found === '\n' || found === '\r' || found === '\t' ? found : '')),
    /** The text of a value without any white space (how names and numbers are compared). */
    squeeze: (value) => text(value).replace(/\s+/g, ''),
    /** An array as it is, anything else as an empty list. */
    list: (value) => (Array.isArray(value) ? value : []),
    /** The elements of an array or of a Set (the editors hand over chosen dates as a Set). */
    elements: (value) => (Array.isArray(value) ? value : value instanceof Set ? [...value] : []),
    /** A plain object as it is, anything else (arrays too) as an empty one. */
    object: (value) => (value && typeof value === 'object' && !Array.isArray(value) ? value : {}),
    /** A deep copy as JSON would make it. */
    copy: (value) => (value === undefined ? undefined : JSON.parse(JSON.stringify(value))),
    /**
     * A deep copy of a stored record as JSON would make it, but for the field `skip`, which
     * the caller then sets anew (a scope's entries, an entry's dates): copying that field
     * first would cost resolution most of its time. A value that is no record copies as a
     * spread would.
     */
    copyWithout(record, skip) {
      const copy = (value) => JSON.parse(JSON.stringify(value));
      if (!record || typeof record !== 'object' || Array.isArray(record)) return { ...(record === undefined ? undefined : copy(record)) };
      const next = {};
      for (const key of Object.keys(record)) {
        const field = record[key];
        if (key === skip) next[key] = null;
        else if (field !== null && typeof field === 'object') next[key] = copy(field);
        // As JSON would: fields without a value are left out, numbers that are none are null.
        else if (field !== undefined && typeof field !== 'function' && typeof field !== 'symbol') next[key] = typeof field === 'number' && !Number.isFinite(field) ? null : field;
      }
      return next;
    },
    /** Names sorted in Korean collation. */
    koreanSort: (names) => [...names].sort((a, b) => a.localeCompare(b, 'ko')),
    /** Appends `value` to the list that `map` keeps under `key`, starting the list when new. */
    append(map, key, value) {
      const found = map.get(key);
      if (found) found.push(value);
      else map.set(key, [value]);
    },
  });
})();
