'use strict';
// The guard every user workbook passes before the spreadsheet library sees a byte of it.
//
// A workbook of today is a ZIP archive, and the library inflates every entry whole, believing
// nothing and bounding nothing: a 2 MB file can unfold into gigabytes and take the browser tab
// with it (a worker shares the tab's process). So the guard reads the archive's directory
// itself and refuses what no center's workbook is: entries that together unfold past a bound,
// one entry whose ratio only runs of a single byte reach, entries that overlap or lie outside
// the file, a directory that contradicts itself. Declared sizes can lie, so the caller
// inflates each entry with that entry's declared size as a hard cap and stops the moment it is
// passed; what the library then receives is the same archive with every entry stored, which
// it copies instead of inflating.
//
// An older .xls is a compound file: nothing in it is compressed, but its sector chains can
// loop or merge, which the library follows without end or copies again for every sector that
// leads into them. The guard lets through only chains that are simple and disjoint, and
// streams no longer than their chains.
//
// Pure: no DOM, no storage, no clock. The inflating is handed in (the worker uses the
// browser's own decompression); everything else is arithmetic on the bytes.

const CareWorkbookGuard = (() => {
  // A 100,000-visit attendance list, compressed as office programs compress it, is an 8 MB
  // file whose entries unfold to about 80 MB; the app's own backups, at their 20 MB limit,
  // to about as much. Twice that is more than any center's workbook needs and still far
  // from what a tab can hold alongside the library's own copies.
  const MAX_INFLATED = 160 * 1024 * 1024;
  // Deflate's ceiling is about 1,032 to 1; real sheet XML stays near 10 and blank formatted
  // rows near 100. Small entries may have any ratio: they cannot unfold far.
  const MAX_RATIO = 500;
  const RATIO_FROM = 1024 * 1024;
  const MAX_ENTRIES = 10000;
  const MAX_NAME = 1024;

  const MSG_TOO_LARGE = '압축을 푼 크기가 너무 큰 엑셀 파일입니다. 엑셀에서 열어 필요한 시트만 새 파일로 저장한 뒤 다시 선택해 주세요.';
  const MSG_MALFORMED = '엑셀 파일을 읽지 못했습니다. 파일이 손상되지 않았는지 확인해 주세요.';

  const refuse = (message) => {
    const error = new Error(message);
    error.workbookGuard = true;
    return error;
  };
  const malformed = () => refuse(MSG_MALFORMED);
  const tooLarge = () => refuse(MSG_TOO_LARGE);

  const u16 = (bytes, at) => bytes[at] | (bytes[at + 1] << 8);
  const u32 = (bytes, at) => (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;

  /** What the library would take the bytes for: "zip", "compound" or "other" (text formats, nothing to unfold). */
  function kind(bytes) {
    if (bytes.length >= 4 && bytes[0] === 0x50 && bytes[1] === 0x4b) return 'zip';
    const compound = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
    if (bytes.length >= 8 && compound.every((byte, at) => bytes[at] === byte)) return 'compound';
    return 'other';
  }

  // ---- ZIP ---------------------------------------------------------------------------------

  const EOCD = 0x06054b50;
  const CENTRAL = 0x02014b50;
  const LOCAL = 0x04034b50;

  // The end record: the last one whose comment reaches exactly to the file's end.
  function endRecord(bytes) {
    const lowest = Math.max(0, bytes.length - 22 - 0xffff);
    for (let at = bytes.length - 22; at >= lowest; at -= 1) {
      if (u32(bytes, at) === EOCD && at + 22 + u16(bytes, at + 20) === bytes.length) return at;
    }
    throw malformed();
  }

  /**
   * The entries of a ZIP archive as its central directory declares them, checked against
   * each other and against the file; refused before anything is inflated.
   * @param {Uint8Array} bytes
   * @returns {{name: Uint8Array, method: number, size: number, compressedSize: number, dataAt: number}[]}
   * @throws {Error} the too-large message, or the unreadable one for a malformed archive
   */
  function zipEntries(bytes) {
    const end = endRecord(bytes);
    const disk = u16(bytes, end + 4);
    const cdDisk = u16(bytes, end + 6);
    const here = u16(bytes, end + 8);
    const count = u16(bytes, end + 10);
    const cdSize = u32(bytes, end + 12);
    const cdAt = u32(bytes, end + 16);
    // A ZIP64 archive holds more than 4 GB or 65,535 entries: no workbook of a center.
    if (count === 0xffff || cdSize === 0xffffffff || cdAt === 0xffffffff) throw tooLarge();
    if (disk !== 0 || cdDisk !== 0 || here !== count || count === 0 || count > MAX_ENTRIES) throw malformed();
    if (cdAt + cdSize > end) throw malformed();
    const entries = [];
    const names = new Set();
    let declared = 0;
    let at = cdAt;
    for (let index = 0; index < count; index += 1) {
      if (at + 46 > cdAt + cdSize || u32(bytes, at) !== CENTRAL) throw malformed();
      const flags = u16(bytes, at + 8);
      const method = u16(bytes, at + 10);
      const compressedSize = u32(bytes, at + 20);
      const size = u32(bytes, at + 24);
      const nameLength = u16(bytes, at + 28);
      const extraLength = u16(bytes, at + 30);
      const commentLength = u16(bytes, at + 32);
      const entryDisk = u16(bytes, at + 34);
      const localAt = u32(bytes, at + 42);
      const next = at + 46 + nameLength + extraLength + commentLength;
      if (next > cdAt + cdSize) throw malformed();
      if (size === 0xffffffff || compressedSize === 0xffffffff) throw tooLarge();
      // Encrypted entries, other methods and other disks are none of a workbook's.
      if ((flags & 0x1) || (method !== 0 && method !== 8) || entryDisk !== 0) throw malformed();
      if (!nameLength || nameLength > MAX_NAME) throw malformed();
      if (method === 0 && compressedSize !== size) throw malformed();
      const name = bytes.subarray(at + 46, at + 46 + nameLength);
      const key = String.fromCharCode(...name);
      if (names.has(key)) throw malformed();
      names.add(key);
      declared += size;
      if (declared > MAX_INFLATED) throw tooLarge();
      if (size > RATIO_FROM && size > compressedSize * MAX_RATIO) throw tooLarge();
      // The local header must name the same entry; its sizes may be left to a data
      // descriptor, so the central directory's are the ones kept.
      if (localAt + 30 > cdAt || u32(bytes, localAt) !== LOCAL) throw malformed();
      const localName = u16(bytes, localAt + 26);
      const dataAt = localAt + 30 + localName + u16(bytes, localAt + 28);
      if (localName !== nameLength || dataAt + compressedSize > cdAt) throw malformed();
      for (let c = 0; c < nameLength; c += 1) if (bytes[localAt + 30 + c] !== name[c]) throw malformed();
      entries.push({ name, method, size, compressedSize, localAt, dataAt });
      at = next;
    }
    // Entries that share bytes unfold the same data many times over: refused.
    const ordered = [...entries].sort((a, b) => a.localAt - b.localAt);
    for (let index = 1; index < ordered.length; index += 1) {
      const before = ordered[index - 1];
      if (before.dataAt + before.compressedSize > ordered[index].localAt) throw malformed();
    }
    return entries;
  }

  const CRC_TABLE = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; n += 1) {
      let c = n;
      for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      table[n] = c >>> 0;
    }
    return table;
  })();

  function crc32(bytes) {
    let crc = 0xffffffff;
    for (let at = 0; at < bytes.length; at += 1) crc = CRC_TABLE[(crc ^ bytes[at]) & 0xff] ^ (crc >>> 8);
    return (crc ^ 0xffffffff) >>> 0;
  }

  // An archive of the given entries, every one stored: what the library reads without inflating.
  function storedArchive(files) {
    let total = 22;
    for (const file of files) total += 30 + 46 + 2 * file.name.length + file.data.length;
    const out = new Uint8Array(total);
    const put16 = (at, value) => { out[at] = value & 0xff; out[at + 1] = (value >>> 8) & 0xff; };
    const put32 = (at, value) => { put16(at, value & 0xffff); put16(at + 2, (value >>> 16) & 0xffff); };
    let at = 0;
    const offsets = [];
    for (const file of files) {
      offsets.push(at);
      put32(at, LOCAL);
      put16(at + 4, 20);
      put32(at + 14, file.crc);
      put32(at + 18, file.data.length);
      put32(at + 22, file.data.length);
      put16(at + 26, file.name.length);
      out.set(file.name, at + 30);
      out.set(file.data, at + 30 + file.name.length);
      at += 30 + file.name.length + file.data.length;
    }
    const cdAt = at;
    files.forEach((file, index) => {
      put32(at, CENTRAL);
      put16(at + 4, 20);
      put16(at + 6, 20);
      put32(at + 16, file.crc);
      put32(at + 20, file.data.length);
      put32(at + 24, file.data.length);
      put16(at + 28, file.name.length);
      put32(at + 42, offsets[index]);
      out.set(file.name, at + 46);
      at += 46 + file.name.length;
    });
    put32(at, EOCD);
    put16(at + 8, files.length);
    put16(at + 10, files.length);
    put32(at + 12, at - cdAt);
    put32(at + 16, cdAt);
    return out;
  }

  /**
   * The archive with every entry inflated and stored, each entry inflated no further than its
   * declared size.
   * @param {Uint8Array} bytes
   * @param {(data: Uint8Array, limit: number) => Promise<Uint8Array>} inflate raw deflate of
   *   `data`, refused (with `tooLargeError()`) the moment its output passes `limit` bytes
   * @returns {Promise<Uint8Array>}
   */
  async function unpackZip(bytes, inflate) {
    const entries = zipEntries(bytes);
    const files = [];
    for (const entry of entries) {
      const raw = bytes.subarray(entry.dataAt, entry.dataAt + entry.compressedSize);
      let data = raw;
      if (entry.method === 8) {
        try {
          data = await inflate(raw, entry.size);
        } catch (error) {
          throw error && error.workbookGuard ? error : malformed();
        }
        if (!data || data.length !== entry.size) throw data && data.length > entry.size ? tooLarge() : malformed();
      }
      files.push({ name: entry.name, data, crc: crc32(data) });
    }
    return storedArchive(files);
  }

  // ---- compound files ----------------------------------------------------------------------

  const NO_STREAM = 0xffffffff;
  const i32 = (bytes, at) => u32(bytes, at) | 0;

  /**
   * Checks a compound file (.xls) as the library will walk it. The library follows the
   * sector chain from every sector in turn and keeps a copy of each walk, so a chain laid out
   * backwards, or one that loops, costs it the square of the file or never ends: the walks are
   * counted here the same way and refused past the bound of an unpacked workbook. Streams
   * reached by a chain of their own must end, and the directory must be a tree, which the
   * library's path building would otherwise circle for ever.
   * @param {Uint8Array} bytes
   * @throws {Error} the unreadable message
   */
  function checkCompound(bytes) {
    if (bytes.length < 512) throw malformed();
    const major = u16(bytes, 26);
    if ((major !== 3 && major !== 4) || u16(bytes, 30) !== (major === 3 ? 9 : 12)) throw malformed();
    const size = major === 3 ? 512 : 4096;
    const count = Math.ceil(bytes.length / size) - 1;
    if (count <= 0) throw malformed();
    const sectorAt = (index) => (index + 1) * size;
    const present = (index) => index >= 0 && index < count && sectorAt(index) < bytes.length;
    const read = (index, offset) => (sectorAt(index) + offset + 4 <= bytes.length ? i32(bytes, sectorAt(index) + offset) : 0);
    const dirStart = i32(bytes, 48);
    const difatStart = i32(bytes, 68);

    // Where the FAT's sectors are, as the library collects them: the header's list, then the
    // DIFAT chain until it ends.
    const fatSectors = [];
    for (let at = 0; at < 109; at += 1) {
      const sector = i32(bytes, 76 + at * 4);
      if (sector < 0) break;
      fatSectors.push(sector);
    }
    const difatSeen = new Uint8Array(count);
    for (let sector = difatStart; sector !== -2 && sector !== -1 && present(sector);) {
      if (difatSeen[sector]) throw malformed();
      difatSeen[sector] = 1;
      for (let at = 0; at < size / 4 - 1; at += 1) {
        const entry = read(sector, at * 4);
        if (entry === -2) break;
        fatSectors.push(entry);
      }
      sector = read(sector, size - 4);
    }
    // The next sector of a chain, or -1 where the library's walk ends.
    const nextOf = (index) => {
      const fatSector = fatSectors[Math.floor((index * 4) / size)];
      if (!present(fatSector)) return -1;
      const next = read(fatSector, (index * 4) & (size - 1));
      if (next >= count) throw malformed();
      return next;
    };

    // The library's walks, counted.
    const budget = Math.floor(MAX_INFLATED / size);
    let walked = 0;
    const checked = new Uint8Array(count);
    const stamp = new Uint32Array(count);
    if (!present(dirStart)) throw malformed();
    for (let step = 0; step < count; step += 1) {
      let first = step + dirStart;
      if (first >= count) first -= count;
      if (checked[first]) continue;
      for (let at = first; at >= 0;) {
        stamp[at] = step + 1;
        checked[at] = 1;
        walked += 1;
        if (walked > budget) throw malformed();
        at = nextOf(at);
        if (at >= 0 && stamp[at] === step + 1) break;
      }
    }

    // The directory: the walk from its first sector, 128 bytes an entry.
    const directory = [];
    const seen = new Uint8Array(count);
    for (let at = dirStart; at >= 0 && !seen[at]; at = nextOf(at)) {
      seen[at] = 1;
      directory.push(at);
    }
    const perSector = size / 128;
    const entries = directory.length * perSector;
    const entryAt = (index) => sectorAt(directory[Math.floor(index / perSector)]) + (index % perSector) * 128;
    const fieldOf = (index, offset) => {
      const at = entryAt(index) + offset;
      return at + 4 <= bytes.length ? u32(bytes, at) : NO_STREAM;
    };
    const typeOf = (index) => (entryAt(index) + 66 < bytes.length ? bytes[entryAt(index) + 66] : 0);
    if (typeOf(0) !== 5) throw malformed();

    // A large stream (and the root's mini stream) must fit its chain, and a chain must end:
    // the library follows a stream whose first sector starts no walk of its own without
    // checking for a loop. These walks share the same budget.
    for (let index = 0; index < entries; index += 1) {
      const type = typeOf(index);
      const start = fieldOf(index, 116) | 0;
      const length = fieldOf(index, 120) | 0;
      if ((type !== 2 && type !== 5) || (type === 2 && length < 4096) || start < 0 || length <= 0) continue;
      const mine = new Set();
      for (let at = start; at >= 0; at = nextOf(at)) {
        if (at >= count || mine.has(at)) throw malformed();
        mine.add(at);
        walked += 1;
        if (walked > budget) throw malformed();
      }
      if (mine.size * size < length) throw malformed();
    }

    // Every entry in use is reached from the root once, by siblings and children that exist.
    const reached = new Uint8Array(entries);
    const pending = [0];
    while (pending.length) {
      const index = pending.pop();
      if (index === NO_STREAM) continue;
      if (index >= entries || reached[index] || typeOf(index) === 0) throw malformed();
      reached[index] = 1;
      pending.push(fieldOf(index, 68), fieldOf(index, 72), fieldOf(index, 76));
    }
    // An unused entry links to nothing: the library links the paths of every entry.
    for (let index = 0; index < entries; index += 1) {
      if (reached[index]) continue;
      if (typeOf(index) !== 0 || [68, 72, 76].some((offset) => fieldOf(index, offset) !== NO_STREAM)) throw malformed();
    }
  }

  /**
   * The bytes the spreadsheet library may read: a ZIP archive rebuilt with its entries
   * inflated under the caps, a compound file or any other format as it came once checked.
   * @param {Uint8Array} bytes
   * @param {(data: Uint8Array, limit: number) => Promise<Uint8Array>} inflate
   * @returns {Promise<Uint8Array>}
   * @throws {Error} with `workbookGuard` true and the message for the user
   */
  async function guard(bytes, inflate) {
    const found = kind(bytes);
    if (found === 'zip') return unpackZip(bytes, inflate);
    if (found === 'compound') checkCompound(bytes);
    return bytes;
  }

  return Object.freeze({
    guard, kind, zipEntries, checkCompound, tooLargeError: tooLarge, MAX_INFLATED, MAX_RATIO,
    MESSAGES: Object.freeze({ tooLarge: MSG_TOO_LARGE, malformed: MSG_MALFORMED }),
  });
})();
careDefine('CareWorkbookGuard', CareWorkbookGuard);
