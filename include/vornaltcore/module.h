/* vornaltcore/module.h: version records of the library.
 *
 * The library registers itself as the Node-API module "vornaltcore" when it
 * is loaded into a host that offers Node-API (the ArkTS runtime, Node.js);
 * loaded into a plain native process it only offers the native interface.
 *
 * Implemented in module/: the version records in version.cpp, the
 * registration of the JS functions in registration.cpp.
 *
 * The two record functions take their buffer as the output convention of
 * vornaltcore/export.h says, but differ from it as told below: they write a
 * terminating zero, cut a record that does not fit, and report the full
 * length of the record. */
#ifndef VORNALTCORE_MODULE_H
#define VORNALTCORE_MODULE_H

#include <stdint.h>

#include "vornaltcore/export.h"

VN_EXTERN_C_BEGIN

/* Library version "3.40.0", target architecture and system name, as
 * zero-terminated texts. */
VN_API extern const char __VORNALT_LIBSDKCORE_VERSION__[7];
VN_API extern const char __VORNALT_LIBSDKCORE_SYSTEM_ARCH__[10];
VN_API extern const char __VORNALT_LIBSDKCORE_SYSTEM_NAME__[5];

/* vn_sdkcore_info writes the library's version record, a JSON text such as
 * {"version": "3.40.0","arch": "arm64-v8a","system":"OHOS","desc":"info"},
 * into `out`: it zeroes `*out_len` bytes, writes at most `*out_len` bytes
 * including a terminating zero (cutting the text if needed), sets `*out_len`
 * to the full length of the record without terminator and returns 0. */
VN_API int32_t vn_sdkcore_info(char *out, uint32_t *out_len);

/* vn_sdkcore_business_info is the same for the package and decompression
 * layer, whose version is "1.52.0". */
VN_API int32_t vn_sdkcore_business_info(char *out, uint32_t *out_len);

VN_EXTERN_C_END

#endif
