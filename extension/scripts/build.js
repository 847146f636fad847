// Packs the extension into dist/금잔화-로컬-MCP.mcpb: the manifest, the server and the
// production packages only (the bundle tool itself and its packages stay out).
// Usage: npm run build
import { execFileSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { packExtension } from '@anthropic-ai/mcpb';

export const BUNDLE_NAME = '금잔화-로컬-MCP.mcpb';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const dist = path.join(root, 'dist');
const stage = path.join(dist, 'stage');
const bundle = path.join(dist, BUNDLE_NAME);

/** Folders of every package that the server needs at run time, from npm's own tree. */
function productionPackages() {
  const listing = execFileSync('npm', ['ls', '--omit=dev', '--all', '--parseable'], {
    cwd: root,
    encoding: 'utf8',
    shell: process.platform === 'win32',
  });
  return listing.split(/\r?\n/).filter((line) => line && path.resolve(line) !== root);
}

function copyPackage(folder) {
  const relative = path.relative(root, folder);
  if (relative.startsWith('..') || !relative.startsWith('node_modules')) {
    throw new Error(`package outside the extension: ${folder}`);
  }
  // Nested node_modules are packages of their own in the listing and copied as such.
  cpSync(folder, path.join(stage, relative), {
    recursive: true,
    filter: (source) => !path.relative(folder, source).split(path.sep).includes('node_modules'),
  });
}

rmSync(dist, { recursive: true, force: true });
mkdirSync(stage, { recursive: true });
cpSync(path.join(root, 'manifest.json'), path.join(stage, 'manifest.json'));
cpSync(path.join(root, 'server'), path.join(stage, 'server'), { recursive: true });
const pkg = JSON.parse(readFileSync(path.join(root, 'package.json'), 'utf8'));
writeFileSync(path.join(stage, 'package.json'), `${JSON.stringify({
  name: pkg.name, version: pkg.version, private: true, type: pkg.type, dependencies: pkg.dependencies,
}, null, 2)}\n`);
const packages = productionPackages();
packages.forEach(copyPackage);

const packed = await packExtension({ extensionPath: stage, outputPath: bundle, silent: true });
rmSync(stage, { recursive: true, force: true });
if (!packed) {
  console.error('번들을 만들지 못했습니다 (manifest.json을 확인하세요).');
  process.exit(1);
}
console.log(`${path.relative(root, bundle)} (${packages.length} packages)`);
