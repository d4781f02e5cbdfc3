/* vornaltcore/export.h: visibility of the library's native interface.
 *
 * The library is built with every symbol hidden; VN_API marks the functions
 * and data symbols that form the native interface of libvornaltcore.so. */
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
