/* vornaltcore/package.h: the qarc package store.
 *
 * A qarc package is one file holding a whole directory tree: a 16-byte
 * preamble, a JSON index (SM4-encrypted under the content key in every
 * package this library writes) and the raw contents of all files back to
 * back. These functions open packages and answer stat, read and JSON-listing
 * queries on their entries, extract a whole package or one entry to disk,
 * pack a directory tree into a package and turn a plain-index package into
 * an encrypted one. Implemented in package/: reader.cpp (open, close, stat,
 * read, JSON), extract.cpp (extract, store), writer.cpp (pack, convert),
 * status_text.cpp (the status texts).
 *
 * A package is either a file of its own (vn_sdkcore_business_open) or a
 * range of bytes inside a larger file, such as a resource stored
 * uncompressed inside an application bundle (vn_sdkcore_business_open_fd).
 * Either way the handle holds one descriptor of the package file, opened
 * (or duplicated) once at open and read with positioned reads only: a
 * package deleted, renamed or replaced on disk after open keeps being served
 * from the file that was opened, until the handle is closed.
 *
 * Damaged entries: the data region of a package runs from the end of its
 * index to the end of the package (of the file, or of the range given to
 * vn_sdkcore_business_open_fd, as it was at open). A file entry whose
 * offset + size passes that end is damaged: stat and the JSON listing still
 * show it, but every read of it (read, read_all, read_range, file_size) and
 * its extraction fail with -1002, before a byte of the caller's buffer or
 * of the destination file is touched.
 *
 * Ownership: a QarcHandle belongs to the caller from vn_sdkcore_business_open
 * until vn_sdkcore_business_close; the text returned by
 * vn_sdkcore_business_get_fs_json belongs to the caller, who releases it with
 * free(). Nothing else allocated here outlives a call.
 *
 * Untrusted input: a package, its index included, is outside input. Sizes and
 * offsets from the index are checked before use, and extraction refuses entry
 * names that would leave the destination directory.
 *
 * Threads: every function may be called from several threads at once, reads
 * of one open handle included. Closing a handle while another call still uses
 * it is the caller's error.
 *
 * Sizes and offsets are 64-bit inside the store; the 32-bit fields of this
 * interface (QarcStat.size, the read length and offset) are the only limits. */
#ifndef VORNALTCORE_PACKAGE_H
#define VORNALTCORE_PACKAGE_H

#include <stdint.h>

#include "vornaltcore/export.h"
#include "vornaltcore/progress.h"

VN_EXTERN_C_BEGIN

/* Status codes of the package family; 0 is success. */
#define VN_QARC_OK 0
#define VN_QARC_ERR_OPEN (-1001)       /* a file cannot be opened or created */
#define VN_QARC_ERR_READ (-1002)       /* a read came up short (or a source changed size) */
#define VN_QARC_ERR_SEEK (-1003)       /* a seek failed */
#define VN_QARC_ERR_WRITE (-1004)      /* a write came up short */
#define VN_QARC_ERR_INDEX (-2001)      /* the index cannot be decrypted, parsed or trusted */
#define VN_QARC_ERR_NO_HANDLE (-3001)  /* no handle given */
#define VN_QARC_ERR_NO_INDEX (-3002)   /* the handle holds no index */
#define VN_QARC_ERR_NO_PATH (-3003)    /* no entry path given, or an empty one */
#define VN_QARC_ERR_NOT_FOUND (-3004)  /* the entry path does not resolve */
#define VN_QARC_ERR_NO_SIZE (-3005)    /* the entry has no "size" (a directory, for one) */
#define VN_QARC_ERR_RANGE (-3006)      /* the read offset is not below the entry's size */
#define VN_QARC_ERR_ROUND_TRIP (-3007) /* the encrypted index does not decrypt back */
#define VN_QARC_ERR_NOT_FILE (-3008)   /* the entry to store is not a file */
#define VN_QARC_ERR_TOO_DEEP (-3009)   /* the tree nests deeper than VN_QARC_MAX_DEPTH */

/* Directories of a package nest at most this many levels below its root:
 * packing a deeper tree fails with -3009 and leaves no package, so every
 * package written here opens again. */
#define VN_QARC_MAX_DEPTH 256

/* vn_sdkcore_qarc_status_text describes a status of the functions of this
 * header (see the status convention in vornaltcore/export.h). */
VN_API const char *vn_sdkcore_qarc_status_text(int32_t status);

/* The record of an open package. Opaque: it is created by
 * vn_sdkcore_business_open and never changed afterwards. */
typedef struct QarcHandle QarcHandle;

/* QarcStat is the 8-byte status of an entry. */
typedef struct QarcStat {
  uint32_t size; /* content length of a file (0xFFFFFFFF when it is 4 GiB or
                    more); 0 for a directory */
  uint32_t mode; /* 1 for a file, 2 for a directory */
} QarcStat;

#define VN_QARC_MODE_FILE 1u
#define VN_QARC_MODE_DIR 2u

/* vn_sdkcore_business_open opens the package at `path` (encrypted index) and
 * returns a new handle, or NULL when the file cannot be opened or read or its
 * index cannot be decrypted or parsed. */
VN_API QarcHandle *vn_sdkcore_business_open(const char *path);

/* vn_sdkcore_business_open_fd opens the package that occupies the bytes
 * [offset, offset + length) of the regular file open as `fd`, as the
 * platform hands out resources packed in an application bundle (descriptor,
 * start, length). The descriptor is duplicated (close-on-exec): the caller
 * keeps its own and may close it at once. Every read of the package, index
 * and data alike, stays inside the range; a range that passes the end of
 * the file is cut there, and its entries beyond that point are damaged (see
 * above). Returns NULL for a negative descriptor, one that is not a regular
 * file, an offset beyond the end of the file, an offset + length that
 * overflows, or a range that holds no readable index. */
VN_API QarcHandle *vn_sdkcore_business_open_fd(int fd, uint64_t offset, uint64_t length);

/* vn_sdkcore_business_close releases `handle` (NULL is accepted) and
 * returns 0. */
VN_API int32_t vn_sdkcore_business_close(QarcHandle *handle);

/* vn_sdkcore_business_file_stat resolves `entry_path` ("js/main.js"; leading
 * and doubled "/" are tolerated, as are one or two trailing ones) and fills
 * `*out` on success only. */
VN_API int32_t vn_sdkcore_business_file_stat(QarcHandle *handle, const char *entry_path,
                                             QarcStat *out);

/* vn_sdkcore_business_read reads up to `*len` bytes of the file entry
 * `entry_path` from `offset` within its content into `buf`. The buffer is
 * cleared over its whole capacity `*len` first; `*len` is shortened to what
 * is left of the entry after `offset`. Returns -3006 when `offset` is not
 * below the entry's size (so always for an empty file). */
VN_API int32_t vn_sdkcore_business_read(QarcHandle *handle, const char *entry_path, void *buf,
                                        uint32_t *len, uint32_t offset);

/* vn_sdkcore_business_read_all is vn_sdkcore_business_read at offset 0 with
 * `capacity` as the length; the length read is not reported. */
VN_API int32_t vn_sdkcore_business_read_all(QarcHandle *handle, const char *entry_path,
                                            void *buf, uint32_t capacity);

/* vn_sdkcore_business_file_size gives the full 64-bit content length of the
 * file entry `entry_path` in `*out_size` (written on success only), where
 * QarcStat.size stops at 0xFFFFFFFF. Fails with -3005 for a directory or an
 * entry without "size", -2001 for an untrustworthy size or offset, and
 * -1002 for a damaged entry: a size that succeeds here is backed by bytes
 * of the package, so it may size an allocation. */
VN_API int32_t vn_sdkcore_business_file_size(QarcHandle *handle, const char *entry_path,
                                             uint64_t *out_size);

/* vn_sdkcore_business_read_range copies the content of the file entry
 * `entry_path` from the 64-bit `offset` on into `buf`, at most `capacity`
 * bytes and never past the entry's end, and stores the count copied in
 * `*out_len`. An offset equal to the entry's size copies nothing and
 * succeeds (so an empty entry reads as empty); an offset beyond it fails
 * with -3006. Unlike vn_sdkcore_business_read, the buffer is not cleared:
 * only the first `*out_len` bytes are written. Errors as file_size, and
 * -1002 when `out_len` is NULL or `buf` is NULL with a non-zero capacity. */
VN_API int32_t vn_sdkcore_business_read_range(QarcHandle *handle, const char *entry_path,
                                              uint64_t offset, void *buf, uint64_t capacity,
                                              uint64_t *out_len);

/* vn_sdkcore_business_get_fs_json returns the compact JSON text of the entry
 * at `entry_path` (its object, without its name), or of the whole index for
 * an empty path; NULL when there is no handle or path or the path does not
 * resolve. The caller releases the text with free(). */
VN_API char *vn_sdkcore_business_get_fs_json(QarcHandle *handle, const char *entry_path);

/* vn_sdkcore_business_extract_all recreates the tree of the package at
 * `package_path` under the directory `dest_dir` (created one level deep if
 * missing; trailing "/" ignored). Entries are written in index order and the
 * first failure stops the extraction. Nothing is created or overwritten
 * outside `dest_dir`: an entry name that is empty, "." or "..", or holds "/"
 * or a zero byte fails with -2001 before that entry is written, and existing
 * symbolic links inside `dest_dir` are never followed (-1001).
 * Only regular files are written: a FIFO, socket or device already at an
 * entry's name is refused with -1001 (never opened for blocking I/O), and so
 * is the package file itself under any name (a hard link, or an entry named
 * like the package extracted beside it): it is compared by device and inode
 * before anything is truncated. A name that occurs twice in one directory is
 * extracted once, from its first occurrence, as reads resolve it; later
 * duplicates are skipped. A damaged entry (see above) fails with -1002
 * before its file is opened, and a file whose copy falls short because the
 * package file shrank since open is removed. */
VN_API int32_t vn_sdkcore_business_extract_all(const char *package_path, const char *dest_dir);

/* vn_sdkcore_business_extract_handle is vn_sdkcore_business_extract_all for
 * the package of an open handle (opened by path or by descriptor), with the
 * same rules and status values; -3001 for a NULL handle. */
VN_API int32_t vn_sdkcore_business_extract_handle(QarcHandle *handle, const char *target_dir);

/* The progress forms of extraction and packing: the same work, rules and
 * status values as the plain forms, with `fn` (may be NULL) called on the
 * calling thread as file content is copied (vornaltcore/progress.h).
 * total_bytes is the sum of the sizes of the files to extract or pack;
 * done_bytes counts their content copied so far. A final call with
 * done_bytes == total_bytes follows success only. */
VN_API int32_t vn_sdkcore_business_extract_all_progress(const char *package_path,
                                                        const char *dest_dir, vn_progress_fn fn,
                                                        void *user);
VN_API int32_t vn_sdkcore_business_extract_handle_progress(QarcHandle *handle,
                                                           const char *target_dir,
                                                           vn_progress_fn fn, void *user);

/* vn_sdkcore_business_store_file writes the content of the file entry
 * `entry_path` of `handle` to `dest_path`, creating its parent directories.
 * Returns -3008 for a directory and -3006 for an empty file (nothing is
 * created then), -1002 for a damaged entry (nothing created either). As in
 * extraction, only a regular file is written: a symbolic link at
 * `dest_path` is not followed, and a link, FIFO, socket, device or the
 * package file itself there is refused with -1001, untouched. The content
 * goes to a new file in the directory of `dest_path` that takes its place
 * only once complete: when the entry cannot be read to its end (-1002, the
 * package file shrank since open) or the write fails, an existing file
 * there keeps every byte, and none is created. */
VN_API int32_t vn_sdkcore_business_store_file(QarcHandle *handle, const char *entry_path,
                                              const char *dest_path);

/* vn_sdkcore_business_pack_all packs the tree under `src_dir` into a new
 * package at `dest_path` (encrypted index), creating its parent directories.
 * Symbolic links are followed; a link back to one of its own ancestors is
 * recorded as an empty directory, and the destination itself is left out.
 * Entries that are neither directories nor regular files are skipped. The
 * package is written to an unnamed file in the directory of `dest_path`
 * (a named ".qarc-*.tmp" one where the file system has no unnamed files)
 * and put into place on success: on failure no partial package is left and
 * an existing `dest_path` is untouched; a process killed while packing
 * leaves nothing where unnamed files exist. Only a regular file is replaced:
 * a FIFO, socket, device or directory at `dest_path` (or at the end of a
 * symbolic link there) is refused with -1001 and left as it is. A symbolic
 * link at `dest_path` is written through: the link stays and its final
 * target is replaced whole (the new file is made in the target's
 * directory). The index written is decrypted
 * and parsed back before the package is written. Returns -1001 when the
 * tree holds no file, -1002 when a file changed size between the walk and
 * the copy, -3009 when directories nest deeper than VN_QARC_MAX_DEPTH
 * levels (nothing written) and -3007 when the index does not read back. */
VN_API int32_t vn_sdkcore_business_pack_all(const char *src_dir, const char *dest_path);

/* vn_sdkcore_business_pack_all_progress: vn_sdkcore_business_pack_all with
 * progress, as the extraction forms above. */
VN_API int32_t vn_sdkcore_business_pack_all_progress(const char *src_dir, const char *dest_path,
                                                     vn_progress_fn fn, void *user);

/* vn_sdkcore_business_convert writes the package `src_path`, whose index is
 * a plain JSON index, as an equal package with an encrypted index at
 * `dest_path` (its data region copied byte for byte), with the same
 * temporary-file and destination rules as packing. A member name that holds
 * a zero byte (a "\u0000" escape) cannot be written back as it was read:
 * it is refused with -2001, as extraction refuses it, and nothing is
 * written. */
VN_API int32_t vn_sdkcore_business_convert(const char *src_path, const char *dest_path);

VN_EXTERN_C_END

#endif
