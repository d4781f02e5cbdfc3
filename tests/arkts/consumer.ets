// An app's use of every family of the HAR, as the platform's build checks it:
// a bundled package opened by descriptor and extracted with progress,
// decompression, digests, content encoding, standard SM2 signatures, and the
// code/message of a failure.
import * as core from 'vornaltcore';
import { QarcStat, Sm2IdOptions, Sm2KeyPair, VornaltError } from 'vornaltcore';
import { resourceManager } from '@kit.LocalizationKit';

export class Report {
  extractedFraction: number = 0;
  entrySize: number = 0;
  digestOfPage: string = '';
  contentRoundTrip: boolean = false;
  signatureVerifies: boolean = false;
  failure: string = '';
}

async function extractBundled(rm: resourceManager.ResourceManager, dir: string, report: Report): Promise<void> {
  const raw: resourceManager.RawFileDescriptor = rm.getRawFdSync('app.qarc');
  let handle: bigint = 0n;
  try {
    handle = await core.openQarcFdAsync(raw.fd, raw.offset, raw.length);
  } finally {
    rm.closeRawFdSync('app.qarc');
  }
  try {
    await core.extractFromQarcAsync(handle, `${dir}/app`, (doneBytes: number, totalBytes: number) => {
      report.extractedFraction = totalBytes > 0 ? doneBytes / totalBytes : 1;
    });
    const stat: QarcStat | undefined = core.vornalt_sdkcore_fileStatInQarc(handle, 'index.html');
    report.entrySize = stat === undefined ? -1 : stat.size;
    const page: ArrayBuffer = await core.readFileInQarcAsync(handle, 'index.html');
    report.digestOfPage = core.digest(page, 'sm3') ?? '';
  } finally {
    core.vornalt_sdkcore_close_qarc(handle);
  }
}

function signStandard(message: Uint8Array): boolean {
  const pair: Sm2KeyPair | undefined = core.vornalt_sdkcore_make_sm2key();
  if (pair === undefined) {
    return false;
  }
  const options: Sm2IdOptions = { userId: '1234567812345678', der: true };
  const signature: string = core.sm2SignWithId(message, pair.private_key, options) ?? '';
  return core.sm2VerifyWithId(message, pair.public_key, signature, options);
}

export async function useEveryFamily(rm: resourceManager.ResourceManager, dir: string): Promise<Report> {
  const report = new Report();
  try {
    await extractBundled(rm, dir, report);
    await core.decompressFileAsync(`${dir}/app/data.zst`, `${dir}/data.bin`);
    const fileDigest: string = await core.digestFileAsync(`${dir}/data.bin`, 'sha256');
    const sealed: string = core.vornalt_sdkcore_encode_sm_content(fileDigest) ?? '';
    report.contentRoundTrip = core.vornalt_sdkcore_decode_sm_content(sealed) === fileDigest;
    report.signatureVerifies = signStandard(new Uint8Array([0x61, 0x62, 0x63]));
  } catch (e) {
    const err = e as VornaltError;
    report.failure = `${err.code}: ${err.message}`;
  }
  return report;
}
