// A strict TypeScript consumer of the module's declarations, as an ArkTS
// app uses it. Compiled with `tsc --strict` and run by declarations.test.mjs
// against the loaded library: a declaration that drifts from the module
// either stops this file compiling or makes a check below fail.
import type * as Vornalt from 'libvornaltcore.so';
import type { ProgressCallback, QarcStat, Sm2KeyPair, Sm2Signature, VornaltError } from 'libvornaltcore.so';

export interface Fixture {
  dir: string;               // an empty directory to work in
  packagePath: string;       // a package holding "a.txt" = "abc" and "empty.txt" = ""
  plainPackagePath: string;  // the same package with a plain index
  zstdPath: string;          // a Zstandard file of `plain`
  zstdBytes: ArrayBuffer;    // the same bytes
  plain: string;             // what they decompress to
  packageFd: number;         // packagePath open for reading
  packageLength: number;     // its size
}

function check(ok: boolean, what: string): asserts ok {
  if (!ok) throw new Error(`declared behaviour not met: ${what}`);
}

function isVornaltError(error: unknown): error is VornaltError {
  return error instanceof Error && typeof (error as { code?: unknown }).code === 'number';
}

async function rejection(promise: Promise<unknown>): Promise<VornaltError> {
  try {
    await promise;
  } catch (error: unknown) {
    check(isVornaltError(error), 'a rejection is an Error with a numeric code');
    return error;
  }
  throw new Error('declared rejection did not happen');
}

// The 31 sync functions: each called with its declared types.
function useSync(core: typeof Vornalt, f: Fixture): void {
  check(core.vornalt_sdkcore_info().startsWith('{'), 'info');
  check(core.vornalt_sdkcore_businessinfo().startsWith('{'), 'businessinfo');
  const digest: string | undefined = core.vornalt_sdkcore_message_digest('abc');
  check(digest === '66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0', 'SM3 of "abc"');
  check(core.vornalt_sdkcore_message_digest_sha256('abc')?.length === 64, 'SHA-256');
  for (const [encode, decode] of [
    [core.vornalt_sdkcore_encode_aes_content, core.vornalt_sdkcore_decode_aes_content],
    [core.vornalt_sdkcore_encode_sm_content, core.vornalt_sdkcore_decode_sm_content],
  ] as const) {
    const text = encode('typed');
    check(text !== undefined && decode(text) === 'typed', 'content round trip');
  }
  for (const decode of [core.vornalt_sdkcore_decode, core.vornalt_sdkcore_decode_sm4, core.vornalt_sdkcore_decode_config]) {
    const out: string | undefined = decode('AAAA');
    check(out === undefined || typeof out === 'string', 'decode');
  }
  const pair: Sm2KeyPair | undefined = core.vornalt_sdkcore_make_sm2key();
  check(pair !== undefined, 'key pair');
  check(typeof core.vornalt_sdkcore_make_sm2_privatekey('seed') === 'string', 'private key from a seed');
  const cipher = core.vornalt_sdkcore_sm2_encode('secret', pair.public_key);
  check(cipher !== undefined && core.vornalt_sdkcore_sm2_decode(cipher, pair.private_key) === 'secret', 'SM2');
  const signature: Sm2Signature | undefined = core.vornalt_sdkcore_make_sm2sign('signed', pair.private_key);
  check(signature !== undefined, 'sign');
  const verdict: number = core.vornalt_sdkcore_make_sm2verify(signature.hash, pair.public_key, signature.sign);
  check(verdict === 0, 'verify');

  check(core.vornalt_sdkcore_extract_qarc(f.packagePath, `${f.dir}/sync-x`) === 0, 'extract');
  const handle: bigint = core.vornalt_sdkcore_open_qarc(f.packagePath);
  check(handle !== 0n, 'open');
  const stat: QarcStat | undefined = core.vornalt_sdkcore_fileStatInQarc(handle, 'a.txt');
  check(stat?.size === 3 && stat.mode === 1, 'stat');
  check(core.vornalt_sdkcore_fileReadInQarc(handle, 'a.txt')?.byteLength === 3, 'read');
  check(core.vornalt_sdkcore_fileReadStringInQarc(handle, 'a.txt') === 'abc', 'read string');
  check(core.vornalt_sdkcore_fileReadChunkInQarc(handle, 'a.txt', 2, 1)?.byteLength === 2, 'read chunk');
  check(core.vornalt_sdkcore_fileStoreInQarc(handle, 'a.txt', `${f.dir}/sync-a.txt`) === 0, 'store');
  check(typeof core.vornalt_sdkcore_getFsJson(handle, '') === 'string', 'listing');
  check(core.vornalt_sdkcore_close_qarc(handle) === 0, 'close');

  check(core.vornalt_sdkcore_decompress(f.zstdPath, `${f.dir}/sync.out`) === 0, 'decompress');
  check(core.vornalt_sdkcore_decompressData(f.zstdBytes, `${f.dir}/sync-data.out`) === 0, 'decompressData');
  const stream: bigint = core.vornalt_sdkcore_decompressStreamStart(`${f.dir}/sync-stream.out`);
  check(core.vornalt_sdkcore_decompressStreamUpdate(stream, f.zstdBytes, f.zstdBytes.byteLength) === 0, 'update');
  check(core.vornalt_sdkcore_decompressStreamEnd(stream) === 0, 'end');
}

// The asynchronous forms and the descriptor-based open.
async function useAsync(core: typeof Vornalt, f: Fixture): Promise<void> {
  const reports: Array<[number, number]> = [];
  const onProgress: ProgressCallback = (done, total) => { reports.push([done, total]); };
  const extracted: void = await core.extractQarcAsync(f.packagePath, `${f.dir}/x`, onProgress);
  check(extracted === undefined && reports.length > 0, 'extractQarcAsync with progress');
  await core.packQarcAsync(`${f.dir}/x`, `${f.dir}/packed.qarc`);
  await core.convertQarcAsync(f.plainPackagePath, `${f.dir}/converted.qarc`);

  const handle: bigint = await core.openQarcAsync(`${f.dir}/converted.qarc`);
  const whole: ArrayBuffer = await core.readFileInQarcAsync(handle, 'a.txt');
  check(whole.byteLength === 3, 'readFileInQarcAsync');
  check((await core.readFileInQarcAsync(handle, 'empty.txt')).byteLength === 0, 'an empty entry');
  const chunk: ArrayBuffer = await core.readChunkInQarcAsync(handle, 'a.txt', 1, Number.MAX_SAFE_INTEGER);
  check(chunk.byteLength === 2, 'readChunkInQarcAsync past the end');
  await core.storeFileInQarcAsync(handle, 'a.txt', `${f.dir}/stored.txt`);
  check(core.vornalt_sdkcore_close_qarc(handle) === 0, 'an async handle closes with the sync close');

  const missing: VornaltError = await rejection(core.readFileInQarcAsync(handle, 'a.txt'));
  check(missing.code === -3001 && missing.message.length > 0, 'a closed handle rejects with -3001');
  const notZstd = await rejection(core.decompressFileAsync(f.packagePath, `${f.dir}/bad.out`));
  check(notZstd.code === 13, 'not Zstandard data rejects with 13');

  await core.decompressFileAsync(f.zstdPath, `${f.dir}/async.out`, (done: number, total: number) => {
    check(done <= total, 'progress');
  });
  await core.decompressBufferAsync(f.zstdBytes, `${f.dir}/async-buffer.out`);
  await core.decompressBufferAsync(new Uint8Array(f.zstdBytes), `${f.dir}/async-view.out`);

  const byFd: bigint = core.openQarcFd(f.packageFd, 0, f.packageLength);
  check(byFd !== 0n && core.vornalt_sdkcore_fileReadStringInQarc(byFd, 'a.txt') === 'abc', 'openQarcFd');
  const byFdAsync: bigint = await core.openQarcFdAsync(f.packageFd, 0, f.packageLength);
  await core.extractFromQarcAsync(byFdAsync, `${f.dir}/fd-x`, onProgress);
  check(core.vornalt_sdkcore_close_qarc(byFd) === 0 && core.vornalt_sdkcore_close_qarc(byFdAsync) === 0, 'close');
  try {
    core.openQarcFd(f.packageFd, 2 ** 40, f.packageLength);
    check(false, 'openQarcFd throws past the end');
  } catch (e) {
    const err = e as VornaltError;
    check(err.code === -1001 && err.message.length > 0, 'openQarcFd throws a VornaltError');
  }
  check(core.statusText('qarc', -1001) === 'a file cannot be opened or created', 'statusText');
  check(await core.digestAsync(new Uint8Array([0x61, 0x62, 0x63]), 'SM3') === core.digest('abc', 'sm3'), 'digestAsync');
}

// Uses the declarations must refuse; tsc fails if any of them compiles.
export function misuse(core: typeof Vornalt): void {
  // @ts-expect-error a handle is a bigint, not a number
  void core.readFileInQarcAsync(1, 'a.txt');
  // @ts-expect-error the promise gives an ArrayBuffer, not a string
  const text: Promise<string> = core.readFileInQarcAsync(0n, 'a.txt');
  void text;
  // @ts-expect-error progress reports numbers
  void core.extractQarcAsync('p', 'd', (done: string) => done);
  // @ts-expect-error openQarcAsync resolves to a bigint
  const opened: Promise<number> = core.openQarcAsync('p');
  void opened;
  // @ts-expect-error openQarcFd takes numbers, not bigints
  void core.openQarcFd(3n, 0, 10);
  // @ts-expect-error the sync read may give undefined
  const bytes: ArrayBuffer = core.vornalt_sdkcore_fileReadInQarc(0n, 'a.txt');
  void bytes;
}

export async function run(core: typeof Vornalt, fixture: Fixture): Promise<void> {
  useSync(core, fixture);
  await useAsync(core, fixture);
}
