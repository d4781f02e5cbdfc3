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
 * symbolic links inside `dest_dir` are never followed (-1001). */
VN_API int32_t vn_sdkcore_business_extract_all(const char *package_path, const char *dest_dir);

/* vn_sdkcore_business_store_file writes the content of the file entry
 * `entry_path` of `handle` to `dest_path`, creating its parent directories.
 * Returns -3008 for a directory and -3006 for an empty file (nothing is
 * created then). */
VN_API int32_t vn_sdkcore_business_store_file(QarcHandle *handle, const char *entry_path,
                                              const char *dest_path);

/* vn_sdkcore_business_pack_all packs the tree under `src_dir` into a new
 * package at `dest_path` (encrypted index), creating its parent directories.
 * Symbolic links are followed; a link back to one of its own ancestors is
 * recorded as an empty directory, and the destination itself is left out.
 * Entries that are neither directories nor regular files are skipped. The
 * package is written to a temporary file beside `dest_path` and renamed into
 * place on success: on failure no partial package is left and an existing
 * `dest_path` is untouched. Returns -1001 when the tree holds no file and
 * -1002 when a file changed size between the walk and the copy. */
VN_API int32_t vn_sdkcore_business_pack_all(const char *src_dir, const char *dest_path);

/* vn_sdkcore_business_convert writes the package `src_path`, whose index is
 * a plain JSON index, as an equal package with an encrypted index at
 * `dest_path` (its data region copied byte for byte), with the same
 * temporary-file rule as packing. */
VN_API int32_t vn_sdkcore_business_convert(const char *src_path, const char *dest_path);

VN_EXTERN_C_END

#endif
