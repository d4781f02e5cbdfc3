/* vornaltcore/decompress.h: Zstandard decompression into files.
 *
 * Three ways in, all ending in a file on disk: a compressed file into a file,
 * a compressed buffer into a file, and a stream that the caller feeds piece
 * by piece into a file. Missing parent directories of the output path are
 * created first (mode 0777 under the process umask). Decoding uses the
 * Zstandard streaming decoder with its default parameters and no dictionary;
 * several frames in a row decode one after the other into the same file.
 * Implemented in decompress/: file_to_file.cpp (file into file, which is
 * vn_sdkcore_business_decompress_stream), buffer_to_file.cpp
 * (vn_sdkcore_business_decompress_data), stream_to_file.cpp (the
 * _stream_start, _stream_update and _stream_end stream) and status_text.cpp
 * (the status texts).
 *
 * Status codes (int32_t, all non-negative), the one error model of this
 * family:
 *   0  success
 *   2  a file cannot be opened: the input for reading or the output for
 *      writing (also a null path, and an output that is the input file
 *      itself)
 *   5  the output file took fewer bytes than the decoder produced
 *   8  a work buffer cannot be allocated
 *   10 the input ended before its last frame was complete (on every way
 *      in), or the input file was empty (file-to-file only)
 *   11 no decoder context can be created
 *   13 the decoder reported an error (not Zstandard data, corrupt data, a
 *      frame it refuses), or the bytes to decode are missing (a null pointer
 *      with a nonzero count, a null stream)
 *
 * A file or a buffer decompressed into a file is written whole or not at
 * all: where the output path names a regular file (through symbolic links)
 * or nothing yet, the output goes to a new file in that directory which
 * takes the path's place only on success. After a failure, or a process
 * killed mid-way, the path holds its old file byte for byte, or nothing
 * when there was none. A FIFO or a character device there is written
 * directly, as a stream. The stream fed piece by piece writes its file from
 * the start, which then keeps everything decoded when a later step fails.
 *
 * No call waits for the other end of a FIFO: an input FIFO with no writer
 * and an output FIFO with no reader give 2 at once; with a writer or a
 * reader there it is read or written as any stream.
 *
 * No function takes a lock. A DecompressStream is used by one caller at a
 * time; different streams share nothing and may be fed in any interleaving
 * from different threads. */
#ifndef VORNALTCORE_DECOMPRESS_H
#define VORNALTCORE_DECOMPRESS_H

#include <stdint.h>
#include <stdio.h>

#include "vornaltcore/export.h"
#include "vornaltcore/progress.h"

VN_EXTERN_C_BEGIN

/* Status codes of the decompression family, as listed above. */
#define VN_DECOMPRESS_OK 0
#define VN_DECOMPRESS_ERR_OPEN 2        /* a file cannot be opened */
#define VN_DECOMPRESS_ERR_WRITE 5       /* the output took fewer bytes than decoded */
#define VN_DECOMPRESS_ERR_NO_MEMORY 8   /* a work buffer cannot be allocated */
#define VN_DECOMPRESS_ERR_TRUNCATED 10  /* empty input, or its last frame cut short */
#define VN_DECOMPRESS_ERR_NO_CONTEXT 11 /* no decoder context can be created */
#define VN_DECOMPRESS_ERR_DECODE 13     /* a decoder error, or no bytes to decode */

/* vn_sdkcore_decompress_status_text describes a status of the functions of
 * this header (see the status convention in vornaltcore/export.h). */
VN_API const char *vn_sdkcore_decompress_status_text(int32_t status);

struct ZSTD_DCtx_s;

/* DecompressStream is one open stream. It owns its decoder context, its
 * output file and its output buffers; the caller holds its address from
 * vn_sdkcore_business_decompress_stream_start until
 * vn_sdkcore_business_decompress_stream_end and never touches the fields.
 * The library allocates it with private state after these fields; once its
 * output fills a buffer, the output goes to the file on a thread of the
 * stream's own until end. */
typedef struct DecompressStream {
  struct ZSTD_DCtx_s *dctx; /* decoding state carried between updates */
  FILE *out_file;           /* the output file, opened for writing at start */
  uint64_t out_size;        /* size of each decoder output window:
                               ZSTD_DStreamOutSize() */
  uint8_t *out_buf;         /* decoder output, waiting for out_file */
} DecompressStream;

/* vn_sdkcore_business_decompress_stream decompresses the file at `in_path`
 * into the file at `out_path` (whole or not at all, see above) and returns
 * 0, 2, 5, 8, 10, 11 or 13. A missing input returns 2 before anything is
 * created. An output that is the input file under any name (the same path,
 * a hard link, a symlink to it: the same device and inode) returns 2 and
 * leaves the input as it was. */
VN_API int32_t vn_sdkcore_business_decompress_stream(const char *in_path,
                                                     const char *out_path);

/* vn_sdkcore_business_decompress_stream_progress decompresses like
 * vn_sdkcore_business_decompress_stream, with the same results, and reports
 * its progress to `fn` (which may be null) on the calling thread: done is the
 * count of input bytes the decoder has taken, total the input's size when it
 * was opened (should more be read than that, total follows done). It is
 * called after every piece of input read (about 128 KiB), with done never
 * going down, and, on success only, a last time once the output is complete,
 * with done equal to total. A call that fails may stop with done below
 * total. */
VN_API int32_t vn_sdkcore_business_decompress_stream_progress(const char *in_path,
                                                              const char *out_path,
                                                              vn_progress_fn fn,
                                                              void *user);

/* vn_sdkcore_business_decompress_data decompresses the `in_len` bytes at
 * `in` into the file at `out_path` (whole or not at all, see above) and
 * returns 0, 2, 5, 8, 10, 11 or 13. A buffer that ends inside a frame
 * returns 10 (earlier releases returned 0 for it); an empty buffer holds no
 * frame and returns 0 with an empty file. An output that cannot be opened returns 2;
 * `in` may be null when `in_len` is 0, otherwise a null `in` returns 13 and
 * creates nothing. */
VN_API int32_t vn_sdkcore_business_decompress_data(const uint8_t *in,
                                                   uint32_t in_len,
                                                   const char *out_path);

/* vn_sdkcore_business_decompress_stream_start creates the parent directories
 * of `out_path`, creates or truncates the file there and returns a new
 * stream, or null when it cannot be set up (nothing is left allocated; also
 * for a FIFO with no reader, never waited on). */
VN_API DecompressStream *
vn_sdkcore_business_decompress_stream_start(const char *out_path);

/* vn_sdkcore_business_decompress_stream_update decodes the next `in_len`
 * bytes at `in` into the stream's file and returns 0 (every byte taken), 5
 * or 13. Everything the decoder can produce from the bytes given so far is
 * handed to the file before it returns. A count of 0 is valid.
 * Output reaches the file behind the decoding: a write that fails is
 * reported as 5 by the first update that finds it failed (the one whose
 * output it was or a later one) and by every update after it, or by end when
 * no update reported it. On a decoder error it prints
 * "ZSTD_decompressStream error <name>\n" on standard output; after 5 or 13
 * the stream is only fit to be ended. */
VN_API int32_t vn_sdkcore_business_decompress_stream_update(
    DecompressStream *stream, const uint8_t *in, uint64_t in_len);

/* vn_sdkcore_business_decompress_stream_end writes what the stream holds,
 * closes its file, releases the stream and returns 0 (also for a null
 * stream), 5 when output could not be written and no update returned 5 for
 * it, or else 10 when the bytes fed ended inside a frame and no update
 * failed (earlier releases returned 0 for it); either way the file keeps
 * what was decoded and the stream is released. A stream fed nothing ends
 * with 0. The stream must not be used afterwards. */
VN_API int32_t vn_sdkcore_business_decompress_stream_end(
    DecompressStream *stream);

VN_EXTERN_C_END

#endif
