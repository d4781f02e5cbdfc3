/* vornaltcore/export.h: visibility of the library's native interface, and
 * the conventions that every public header refers to.
 *
 * The library is built with every symbol hidden; VN_API marks the functions
 * and data symbols that form the native interface of libvornaltcore.so.
 *
 * Output convention. A function that produces text or bytes takes the
 * caller's buffer `out` and a pointer `out_len` holding its capacity in
 * bytes. On success it writes its result from the start of the buffer and
 * replaces `*out_len` with the length produced; nothing is ever written
 * past the capacity. Texts carry no terminating zero of their own: the
 * functions that clear the buffer over its whole capacity before writing
 * leave a zero after the text whenever the capacity exceeds it. Whether the
 * buffer is cleared, and what buffer and `*out_len` hold after a failure,
 * is told by each header for its functions.
 *
 * Status convention. A function that can fail returns an int32_t status of
 * its family, 0 meaning success. Each family names its values in its own
 * header and has a function that describes them:
 *   package     VN_QARC_*        vn_sdkcore_qarc_status_text        package.h
 *   decompress  VN_DECOMPRESS_*  vn_sdkcore_decompress_status_text  decompress.h
 *   codec       VN_CODEC_*       vn_sdkcore_codec_status_text       crypto.h
 *   SM2         VN_SM2_*         vn_sdkcore_sm2_status_text         sm2.h
 * The values of different families overlap (-1 is a codec status and an
 * SM2 status with different meanings), so a status is described by the
 * text function of the family that returned it. A text function returns a
 * short English sentence for every value of its family, "unknown status"
 * for any other value, and never null; the texts are static and may be read
 * from any thread. */
#ifndef VORNALTCORE_EXPORT_H
#define VORNALTCORE_EXPORT_H

#if defined(VN_BUILDING_LIBRARY)
#define VN_API __attribute__((visibility("default")))
#else
#define VN_API
#endif

#ifdef __cplusplus
#define VN_EXTERN_C_BEGIN extern "C" {
#define VN_EXTERN_C_END }
#else
#define VN_EXTERN_C_BEGIN
#define VN_EXTERN_C_END
#endif

#endif
