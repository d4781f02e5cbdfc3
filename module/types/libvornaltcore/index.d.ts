/**
 * The native module "vornaltcore" (libvornaltcore.so).
 *
 * Handles are BigInt values handed out by the module; 0n stands for a failed
 * open or start. A value that is not a live handle of the right kind is
 * answered with the function's failure result. Texts are UTF-8.
 */

/** Size in bytes and kind (1 file, 2 directory) of a package entry. */
export interface QarcStat {
  size: number;
  mode: number;
}

/** An SM2 key pair as base64 texts: 44 and 88 characters. */
export interface Sm2KeyPair {
  private_key: string;
  public_key: string;
}

/** An SM2 signature: the base64 message hash and the base64 r || s. */
export interface Sm2Signature {
  hash: string;
  sign: string;
}

/** Version record of the library, a JSON text. */
export const vornalt_sdkcore_info: () => string;
/** Decodes content text with the general decode key (AES). */
export const vornalt_sdkcore_decode: (text: string) => string | undefined;
/** Decodes content text with the general decode key (SM4). */
export const vornalt_sdkcore_decode_sm4: (text: string) => string | undefined;
/** SM3 digest of the text's UTF-8 bytes, 64 lowercase hexadecimal digits. */
export const vornalt_sdkcore_message_digest: (data: string) => string | undefined;
/** SHA-256 digest of the text's UTF-8 bytes, 64 lowercase hexadecimal digits. */
export const vornalt_sdkcore_message_digest_sha256: (data: string) => string | undefined;
/** Decodes content text with the content key (AES). */
export const vornalt_sdkcore_decode_aes_content: (text: string) => string | undefined;
/** Decodes content text with the content key (SM4). */
export const vornalt_sdkcore_decode_sm_content: (text: string) => string | undefined;
/** Encodes a text as content text with the content key (AES). */
export const vornalt_sdkcore_encode_aes_content: (data: string) => string | undefined;
/** Encodes a text as content text with the content key (SM4). */
export const vornalt_sdkcore_encode_sm_content: (data: string) => string | undefined;
/** Decodes content text with the configuration key (AES). */
export const vornalt_sdkcore_decode_config: (text: string) => string | undefined;
/** A new random SM2 key pair. */
export const vornalt_sdkcore_make_sm2key: () => Sm2KeyPair | undefined;
/** The SM2 private-key text derived from a seed text of at most 384 bytes. */
export const vornalt_sdkcore_make_sm2_privatekey: (seed: string) => string | undefined;
/** SM2 encryption (C1 C3 C2, base64) of a message under a public-key text. */
export const vornalt_sdkcore_sm2_encode: (message: string, publicKey: string) => string | undefined;
/** SM2 decryption of a ciphertext text with a private-key text. */
export const vornalt_sdkcore_sm2_decode: (ciphertext: string, privateKey: string) => string | undefined;
/** SM2 signature of a message: its hash and r || s, both base64. */
export const vornalt_sdkcore_make_sm2sign: (message: string, privateKey: string) => Sm2Signature | undefined;
/** Checks an SM2 signature of a message hash: 0 valid, -1 not valid. */
export const vornalt_sdkcore_make_sm2verify: (hash: string, publicKey: string, signature: string) => number;
/** Version record of the package and decompression layer, a JSON text. */
export const vornalt_sdkcore_businessinfo: () => string;
/** Unpacks a qarc package into a directory; 0 or a negative status. */
export const vornalt_sdkcore_extract_qarc: (packagePath: string, targetDir: string) => number;
/** Opens a qarc package: a package handle, or 0n. */
export const vornalt_sdkcore_open_qarc: (packagePath: string) => bigint;
/** Closes a package handle; 0. */
export const vornalt_sdkcore_close_qarc: (handle: bigint) => number;
/** Size and kind of an entry. */
export const vornalt_sdkcore_fileStatInQarc: (handle: bigint, entryPath: string) => QarcStat | undefined;
/** A whole file of the package as bytes. */
export const vornalt_sdkcore_fileReadInQarc: (handle: bigint, entryPath: string) => ArrayBuffer | undefined;
/** A whole file of the package as a string (its bytes taken as UTF-8). */
export const vornalt_sdkcore_fileReadStringInQarc: (handle: bigint, entryPath: string) => string | undefined;
/** Up to `size` bytes of a file from `offset`; shorter at the end of the file. */
export const vornalt_sdkcore_fileReadChunkInQarc: (handle: bigint, entryPath: string, size: number, offset: number) => ArrayBuffer | undefined;
/** Copies a file out of the package to a path; 0 or a negative status. */
export const vornalt_sdkcore_fileStoreInQarc: (handle: bigint, entryPath: string, destinationPath: string) => number;
/** JSON listing of a directory of the package ("" for the root). */
export const vornalt_sdkcore_getFsJson: (handle: bigint, directoryPath: string) => string | undefined;
/** Decompresses a Zstandard file into a file; 0 or a status. */
export const vornalt_sdkcore_decompress: (inputPath: string, outputPath: string) => number;
/** Decompresses Zstandard bytes into a file; 0 or a status. */
export const vornalt_sdkcore_decompressData: (data: ArrayBuffer, outputPath: string) => number | undefined;
/** Begins a stream decompression into a file: a stream handle, or 0n. */
export const vornalt_sdkcore_decompressStreamStart: (outputPath: string) => bigint;
/** Feeds the first `count` bytes of `data` to a stream; 0 or a status. */
export const vornalt_sdkcore_decompressStreamUpdate: (handle: bigint, data: ArrayBuffer, count: number) => number | undefined;
/** Finishes a stream and releases it; 0. */
export const vornalt_sdkcore_decompressStreamEnd: (handle: bigint) => number;
