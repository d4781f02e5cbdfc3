/**
 * The native module "vornaltcore" (libvornaltcore.so).
 *
 * Handles are BigInt values handed out by the module; 0n stands for a failed
 * open or start. The module keeps a registry of the handles it handed out: a
 * value that is not a live handle of the right kind (0n, a closed or ended
 * handle, a stream handle given to a package function or the other way
 * round, any other number) is never used and is answered with the function's
 * failure result: undefined, -3001 for the package functions that return a
 * status, 13 for the stream functions. Texts are passed as their UTF-8
 * bytes. A missing or wrongly typed argument gives the failure result.
 *
 * Handles are tokens that are never handed out twice in the life of the
 * process: a closed or ended handle stays dead even when a later open gets
 * the same memory. A handle belongs to the JS environment (main thread or
 * worker) that opened or started it, and may be used from any worker while
 * that environment lives. When the owner is torn down, its handles die with
 * it: packages it left open are closed (calls still reading finish first),
 * streams it left running are ended and their partial output file removed,
 * and the handles are dead everywhere from then on. No lock is held
 * around the work of a call, so a long call in one worker does not hold up
 * calls in another; closing a package while calls still use it (sync calls
 * in other workers, or the asynchronous forms below) lets them finish and
 * releases the package after the last one.
 *
 * The asynchronous forms (the functions whose names end in Async) run their
 * work on a worker thread and return a promise. A failure of a package or
 * decompression form rejects it with a VornaltError: `code` is the status
 * value of the call's family (the package statuses, negative; the
 * decompression statuses, positive) and `message` that status's text
 * followed by the path or entry concerned. A bad argument (wrong type,
 * missing, a handle that is not live, a number out of range) rejects with a
 * TypeError or RangeError carrying the status the call would have failed
 * with, before any work starts.
 *
 * The later sync functions (the lowerCamelCase ones that return no promise)
 * fail the same way: they throw a VornaltError (a TypeError or RangeError
 * for a bad argument) instead of returning undefined. The 31
 * vornalt_sdkcore_ functions keep their own failure results; statusText
 * turns their status numbers into words.
 */

/**
 * The shape of every error the later functions throw and of every rejection
 * of the asynchronous forms: an Error (TypeError, RangeError for a bad
 * argument) with a numeric `code` and a non-empty `message`. `code` -1 means
 * the runtime could not run the work at all (or memory ran out).
 */
export interface VornaltError extends Error {
  code: number;
  message: string;
}

/**
 * Progress of a long asynchronous call, on the JS thread: at most about 20
 * calls a second while the work runs, then one final call with
 * doneBytes === totalBytes just before the promise resolves (none when it
 * rejects). A callback that throws makes the promise reject with what it
 * threw once the work is over.
 */
export type ProgressCallback = (doneBytes: number, totalBytes: number) => void;

/** Size in bytes and kind (1 file, 2 directory) of a package entry. */
export interface QarcStat {
  /** Bytes of a file (0 for a directory); 4294967295 for 4 GiB or more. */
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
/** Encodes a non-empty text as content text with the content key (AES). */
export const vornalt_sdkcore_encode_aes_content: (data: string) => string | undefined;
/** Encodes a non-empty text as content text with the content key (SM4). */
export const vornalt_sdkcore_encode_sm_content: (data: string) => string | undefined;
/** Decodes content text with the configuration key (AES). */
export const vornalt_sdkcore_decode_config: (text: string) => string | undefined;
/** A new random SM2 key pair. */
export const vornalt_sdkcore_make_sm2key: () => Sm2KeyPair | undefined;
/** The SM2 private-key text derived from a seed text of at most 384 bytes. */
export const vornalt_sdkcore_make_sm2_privatekey: (seed: string) => string | undefined;
/**
 * SM2 encryption (C1 C3 C2, base64) of a non-empty message under a public-key text (cut to 10239 bytes).
 * undefined for a public key that is not a point of the curve (coordinates of p or more included).
 */
export const vornalt_sdkcore_sm2_encode: (message: string, publicKey: string) => string | undefined;
/** SM2 decryption of a C1 C3 C2 ciphertext text with a private-key text (cut to 10239 bytes). */
export const vornalt_sdkcore_sm2_decode: (ciphertext: string, privateKey: string) => string | undefined;
/** SM2 signature of e = SM3(message) (no Z value): e and r || s, both base64; key cut to 10239 bytes. */
export const vornalt_sdkcore_make_sm2sign: (message: string, privateKey: string) => Sm2Signature | undefined;
/**
 * Checks an SM2 signature of a message hash (the `hash` of
 * vornalt_sdkcore_make_sm2sign): 0 valid, -1 not valid or malformed. Each
 * text is cut to its first 10239 bytes.
 */
export const vornalt_sdkcore_make_sm2verify: (hash: string, publicKey: string, signature: string) => number;
/** Version record of the package and decompression layer, a JSON text. */
export const vornalt_sdkcore_businessinfo: () => string;
/**
 * Unpacks a qarc package into a directory; 0 or a negative status (-1001 when a path is missing).
 * A package cut short (an entry reaching past its data) fails with -1002 and
 * the partly written file is removed; of entries with the same name the first
 * is written and later ones skipped; an output that is not a regular file
 * (a FIFO, a link) or that is the package itself is refused with -1001.
 */
export const vornalt_sdkcore_extract_qarc: (packagePath: string, targetDir: string) => number;
/** Opens a qarc package: a package handle, or 0n. */
export const vornalt_sdkcore_open_qarc: (packagePath: string) => bigint;
/** Closes a package handle: 0, or -3001 when the value is not a live package handle (already closed, for one). */
export const vornalt_sdkcore_close_qarc: (handle: bigint) => number;
/** Size and kind of an entry. */
export const vornalt_sdkcore_fileStatInQarc: (handle: bigint, entryPath: string) => QarcStat | undefined;
/**
 * A whole file of the package as bytes; undefined for a directory, a missing
 * entry, an empty file (nothing to read), an entry of 4 GiB - 1 bytes or
 * more, or a damaged one whose size claims more bytes than the package holds
 * (refused before any memory is set aside for it).
 */
export const vornalt_sdkcore_fileReadInQarc: (handle: bigint, entryPath: string) => ArrayBuffer | undefined;
/** A whole file of the package as a string (its bytes taken as UTF-8); undefined as for fileReadInQarc. */
export const vornalt_sdkcore_fileReadStringInQarc: (handle: bigint, entryPath: string) => string | undefined;
/**
 * Up to `size` bytes of a file from `offset`; shorter at the end of the file.
 * Prints "test log <status>" on standard output after every read of the
 * package. A negative size or a handle that is not live gives undefined
 * without a read (and without the line).
 */
export const vornalt_sdkcore_fileReadChunkInQarc: (handle: bigint, entryPath: string, size: number, offset: number) => ArrayBuffer | undefined;
/**
 * Copies a file out of the package to a path; 0 or a negative status (-3001 not a live handle, -3003 a path missing).
 * A destination that is the package itself, or not a regular file (a FIFO, a
 * symbolic link), is refused with -1001 and nothing is truncated.
 */
export const vornalt_sdkcore_fileStoreInQarc: (handle: bigint, entryPath: string, destinationPath: string) => number;
/** JSON text of an entry of the package ("" for the whole index); undefined when the path does not resolve. */
export const vornalt_sdkcore_getFsJson: (handle: bigint, directoryPath: string) => string | undefined;
/**
 * Decompresses a Zstandard file into a file; 0 or a status (2, 5, 8, 10, 11, 13; 2 when a path is missing).
 * An output that is the input itself (same path, hard link or symbolic link) gives 2 and the input is untouched.
 */
export const vornalt_sdkcore_decompress: (inputPath: string, outputPath: string) => number;
/** Decompresses Zstandard bytes into a file; 0 or a status (2 when the path is missing); undefined when `data` is neither an ArrayBuffer nor a view of one (only a view's own bytes count).
 * Bytes that end inside a frame give 10, with everything decodable written.
 */
export const vornalt_sdkcore_decompressData: (data: ArrayBuffer | ArrayBufferView, outputPath: string) => number | undefined;
/** Begins a stream decompression into a file: a stream handle, or 0n. */
export const vornalt_sdkcore_decompressStreamStart: (outputPath: string) => bigint;
/**
 * Feeds the first `count` bytes of `data` to a stream; 0 or a status. A count
 * that is not a number, is negative or exceeds data.byteLength, or a handle
 * that is not a live stream, gives 13 without touching the stream; undefined
 * when `data` is neither an ArrayBuffer nor a view of one (a view: only its
 * own bytes).
 */
export const vornalt_sdkcore_decompressStreamUpdate: (handle: bigint, data: ArrayBuffer | ArrayBufferView, count: number) => number | undefined;
/**
 * Finishes a stream and releases it: 0, or 13 when the value is not a live stream handle (already ended, for one).
 * 10 when the data fed ended inside a frame (the file keeps what was decoded; the stream is released all the same).
 */
export const vornalt_sdkcore_decompressStreamEnd: (handle: bigint) => number;

/** The status families, each with the texts of its status values. */
export type StatusFamily = 'qarc' | 'decompress' | 'codec' | 'sm2';
/**
 * The sentence of a status value of a family, the same as the C interface's
 * vn_sdkcore_<family>_status_text ("unknown status" for a value the family
 * does not have): how an app shows a person what a status number of the
 * vornalt_sdkcore_ functions means. Throws a TypeError for another family.
 */
export const statusText: (family: StatusFamily, code: number) => string;

/** Digest algorithm names, compared without regard to case ('SM3' too). */
export type DigestAlgorithm = string;

/**
 * Bytes arguments of the functions below: a string (its UTF-8 bytes), an
 * ArrayBuffer, or any ArrayBufferView (typed array, Buffer, DataView).
 */
export type BytesLike = string | ArrayBuffer | ArrayBufferView;

/**
 * Options of the standard SM2 signatures. `userId` defaults to
 * "1234567812345678" (an empty string or buffer is the empty ID; at most
 * 8191 bytes); `der` chooses the DER SEQUENCE of r and s instead of r || s.
 */
export interface Sm2IdOptions {
  userId?: BytesLike;
  der?: boolean;
}

/**
 * Standard SM2 signature of e = SM3(Z || message), Z from the user ID and the
 * signer's public key, as servers verify it: base64 of r || s (88
 * characters) or of DER. Throws code -1 for an unusable key, -3 for an ID
 * over 8191 bytes, a TypeError for a wrongly typed argument or option.
 */
export const sm2SignWithId: (message: BytesLike, privateKey: string, options?: Sm2IdOptions) => string;
/**
 * Checks a standard SM2 signature (base64, form chosen by `options.der`):
 * false only for a well-formed signature under a usable public key that does
 * not verify; throws code -1 for a malformed key or signature, -3 for an ID
 * over 8191 bytes.
 */
export const sm2VerifyWithId: (message: BytesLike, publicKey: string, signature: string, options?: Sm2IdOptions) => boolean;
/**
 * Signs many messages under one private key and user ID: the work that
 * depends only on them is done once, in the constructor. `sign` gives what
 * sm2SignWithId gives for the same key, options and message. `close()`
 * releases the key now (its secrets wiped); an object never closed is
 * released when it is collected. Calls after close() throw a TypeError.
 */
export interface Sm2Signer {
  sign(message: BytesLike): string;
  close(): void;
}
/**
 * `new Sm2Signer(privateKey, options?)`: throws code -1 for an unusable
 * private key, -3 for an ID over 8191 bytes, a TypeError for a wrongly
 * typed argument or option or a call without `new`.
 */
export const Sm2Signer: new (privateKey: string, options?: Sm2IdOptions) => Sm2Signer;
/**
 * Verifies many signatures under one public key and user ID, as
 * sm2VerifyWithId does: `verify` answers false only for a well-formed
 * signature that does not verify and throws code -1 for a malformed one.
 * `close()` and collection as for Sm2Signer.
 */
export interface Sm2Verifier {
  verify(message: BytesLike, signature: string): boolean;
  close(): void;
}
/** `new Sm2Verifier(publicKey, options?)`: throws as the Sm2Signer constructor (code -1 for an unusable public key). */
export const Sm2Verifier: new (publicKey: string, options?: Sm2IdOptions) => Sm2Verifier;
/** The 88-character public-key text of a 44-character private-key text; throws (code -1) when d is 0 or at least n. */
export const sm2PublicKey: (privateKey: string) => string;
/**
 * A ciphertext text to the base64 of its DER SEQUENCE { x, y, C3, C2 }.
 * `order` 1: the text is C1 C3 C2 (as vornalt_sdkcore_sm2_encode returns
 * it); 0: C1 C2 C3. Another order is a RangeError; a malformed ciphertext
 * throws code -1.
 */
export const sm2CiphertextToDer: (ciphertext: string, order: number) => string;
/** The base64 of a DER ciphertext to a ciphertext text in `order` (1: C1 C3 C2, 0: C1 C2 C3); throws as sm2CiphertextToDer. */
export const sm2CiphertextFromDer: (der: string, order: number) => string;
/**
 * SM3 or SHA-256 ('sm3', 'sha256', any case) of bytes of any length, 64
 * lowercase hexadecimal digits. A bad argument or another algorithm throws
 * (code 4097).
 */
export const digest: (data: BytesLike, algorithm: DigestAlgorithm) => string;
/**
 * digest off the JS thread, for large data. A string is copied when the call
 * is made; an ArrayBuffer or a view is copied in pieces of 4 MiB on the JS
 * thread, each hashed on a worker thread before the next is copied, so the
 * JS thread is never held long: leave the bytes unchanged until the promise
 * settles. A buffer detached or resized meanwhile rejects (code 4097).
 */
export const digestAsync: (data: BytesLike, algorithm: DigestAlgorithm) => Promise<string>;
/**
 * SM3 or SHA-256 of a file of any size, read in pieces off the JS thread;
 * rejects with code -1001 (the file cannot be opened, or is a directory) or
 * -1002 (a read failed), the message naming the file and the reason.
 */
export const digestFileAsync: (path: string, algorithm: DigestAlgorithm) => Promise<string>;
/**
 * Unpacks a qarc package into a directory (the rules of
 * vornalt_sdkcore_extract_qarc) on a worker thread. Progress counts bytes of
 * file content written.
 */
export const extractQarcAsync: (packagePath: string, targetDir: string, onProgress?: ProgressCallback) => Promise<void>;
/**
 * Packs the tree under `sourceDir` into a new package with an encrypted
 * index at `packagePath`; on failure no package is left there. Progress
 * counts bytes of file content copied.
 */
export const packQarcAsync: (sourceDir: string, packagePath: string, onProgress?: ProgressCallback) => Promise<void>;
/** Writes a package whose index is plain JSON as an equal package with an encrypted index. */
export const convertQarcAsync: (plainPackagePath: string, packagePath: string) => Promise<void>;
/**
 * Opens a package: a handle usable by every package function, sync or
 * asynchronous. Rejects with -1001 when the file cannot be opened or is not a
 * regular file (a FIFO is refused at once, never waited on), -1002 when it is
 * shorter than its preamble claims, -2001 when its index cannot be decrypted,
 * parsed or trusted.
 */
export const openQarcAsync: (packagePath: string) => Promise<bigint>;
/**
 * The whole content of a file entry, of any size; an empty entry gives an
 * empty ArrayBuffer. A directory rejects with -3005, a damaged entry (one
 * whose size claims more bytes than the package holds) with -1002, before any
 * memory is set aside for it.
 */
export const readFileInQarcAsync: (handle: bigint, entryPath: string) => Promise<ArrayBuffer>;
/**
 * Up to `size` bytes of a file entry from `offset` (note the order: offset,
 * then size). Both are whole numbers up to 2^53 - 1, never wrapped to 32
 * bits: a range past the end gives the bytes up to the end, an offset at or
 * past the end an empty ArrayBuffer; a negative, fractional or larger number
 * rejects with a RangeError.
 */
export const readChunkInQarcAsync: (handle: bigint, entryPath: string, offset: number, size: number) => Promise<ArrayBuffer>;
/** Copies a file entry out of the package to a path (the rules of vornalt_sdkcore_fileStoreInQarc). */
export const storeFileInQarcAsync: (handle: bigint, entryPath: string, destinationPath: string) => Promise<void>;
/**
 * Decompresses a Zstandard file into a file; rejects with the decompression
 * status (2, 5, 8, 10, 11, 13). Progress counts bytes of the compressed
 * input.
 */
export const decompressFileAsync: (inputPath: string, outputPath: string, onProgress?: ProgressCallback) => Promise<void>;
/**
 * Decompresses Zstandard bytes into a file. The bytes are copied when the
 * call is made: `data` may be changed or transferred right after.
 */
export const decompressBufferAsync: (data: ArrayBuffer | ArrayBufferView, outputPath: string) => Promise<void>;
/**
 * Opens the package that occupies bytes [offset, offset + length) of the
 * file open as `fd` (as resourceManager.getRawFd gives {fd, offset, length}
 * for a resource of the application bundle): a package handle. The library keeps a duplicate of the
 * descriptor: the caller may close its own at once. Reads never leave the
 * range. Offsets and lengths are whole numbers up to 2^53 - 1, never cut to
 * 32 bits; any other argument throws a RangeError, and a failed open throws
 * the statuses of openQarcFdAsync.
 */
export const openQarcFd: (fd: number, offset: number, length: number) => bigint;
/**
 * openQarcFd on a worker thread. The descriptor is duplicated on the call:
 * the caller may close its own as soon as the call returns. Rejects with
 * -1001 when the descriptor is no regular file or the range starts past its
 * end, -1002 when the range ends before the index does, -2001 when the index
 * cannot be decrypted, parsed or trusted.
 */
export const openQarcFdAsync: (fd: number, offset: number, length: number) => Promise<bigint>;
/**
 * Unpacks the package of an open handle (opened by path or by descriptor)
 * into a directory, with the rules and statuses of extractQarcAsync.
 * Progress counts bytes of file content.
 */
export const extractFromQarcAsync: (handle: bigint, targetDir: string, onProgress?: ProgressCallback) => Promise<void>;
