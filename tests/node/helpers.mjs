// Loads the built library into this Node.js process as the module it
// registers itself as.
import { createRequire } from 'node:module';
import path from 'node:path';

const libraryPath = process.env.VORNALTCORE_LIB
  ?? path.resolve('build/release/libvornaltcore.so');

export function loadCore() {
  const module = { exports: {} };
  process.dlopen(module, libraryPath);
  return module.exports;
}

export const core = loadCore();
export { libraryPath };
export const require = createRequire(import.meta.url);
