// Independent implementations used as oracles. sm-crypto is a devDependency
// of this folder: install it with `npm ci --prefix tests/node`.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
let loaded;
try {
  loaded = require('sm-crypto');
} catch (error) {
  throw new Error('sm-crypto is missing: run `npm ci --prefix tests/node` first', { cause: error });
}
export const smCrypto = { sm2: loaded.sm2, sm3: loaded.sm3 };
