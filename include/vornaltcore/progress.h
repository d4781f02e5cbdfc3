/* vornaltcore/progress.h: progress reports of long operations.
 *
 * The *_progress forms of packing, extraction and decompression call a
 * vn_progress_fn on the calling thread while they work, with `done_bytes`
 * never decreasing and never above `total_bytes`, and once more with
 * done_bytes == total_bytes when the operation succeeds. What the bytes
 * count (file content, compressed input) is said by each function. The
 * callback must not call back into the operation it reports on; `user` is
 * passed through untouched. */
#ifndef VORNALTCORE_PROGRESS_H
#define VORNALTCORE_PROGRESS_H

#include <stdint.h>

#include "vornaltcore/export.h"

VN_EXTERN_C_BEGIN

typedef void (*vn_progress_fn)(uint64_t done_bytes, uint64_t total_bytes, void *user);

VN_EXTERN_C_END

#endif
