// The Node-API host the module is compiled against: Node's node_api.h here,
// the OpenHarmony NDK's napi/native_api.h on the device.
//
// Every napi_ function the library calls is a weak reference, so the same
// libvornaltcore.so loads into a plain native process (a C program, the
// command-line tool, Python's ctypes) where no host defines them: they then
// resolve to null and the module registration is skipped.
#pragma once

#if defined(VN_NAPI_OHOS)
#include <napi/native_api.h>
#else
#ifndef NAPI_VERSION
#define NAPI_VERSION 8
#endif
#include <node_api.h>
#endif

#pragma weak napi_module_register
#pragma weak napi_define_properties
#pragma weak napi_get_cb_info
#pragma weak napi_get_undefined
#pragma weak napi_typeof
#pragma weak napi_throw_error
#pragma weak napi_get_value_string_utf8
#pragma weak napi_get_value_bigint_int64
#pragma weak napi_get_value_bigint_uint64
#pragma weak napi_get_value_int32
#pragma weak napi_get_value_int64
#pragma weak napi_get_value_double
#pragma weak napi_get_arraybuffer_info
#pragma weak napi_create_string_utf8
#pragma weak napi_create_int32
#pragma weak napi_create_int64
#pragma weak napi_create_bigint_int64
#pragma weak napi_create_bigint_uint64
#pragma weak napi_create_object
#pragma weak napi_set_named_property
#pragma weak napi_create_external_arraybuffer
#pragma weak napi_create_arraybuffer
#pragma weak napi_create_double
#pragma weak napi_create_error
#pragma weak napi_create_type_error
#pragma weak napi_create_range_error
#pragma weak napi_create_promise
#pragma weak napi_resolve_deferred
#pragma weak napi_reject_deferred
#pragma weak napi_create_async_work
#pragma weak napi_queue_async_work
#pragma weak napi_delete_async_work
#pragma weak napi_create_threadsafe_function
#pragma weak napi_call_threadsafe_function
#pragma weak napi_release_threadsafe_function
#pragma weak napi_get_threadsafe_function_context
#pragma weak napi_call_function
#pragma weak napi_is_exception_pending
#pragma weak napi_get_and_clear_last_exception
#pragma weak napi_create_reference
#pragma weak napi_delete_reference
#pragma weak napi_get_reference_value
#pragma weak napi_is_arraybuffer
#pragma weak napi_is_typedarray
#pragma weak napi_get_typedarray_info
#pragma weak napi_is_dataview
#pragma weak napi_get_dataview_info
#pragma weak napi_get_named_property
#pragma weak napi_get_boolean
#pragma weak napi_get_value_bool
#pragma weak napi_create_array_with_length
#pragma weak napi_set_element
#pragma weak napi_get_element
#pragma weak napi_add_env_cleanup_hook
#pragma weak napi_remove_env_cleanup_hook
#pragma weak napi_throw
#pragma weak napi_get_last_error_info
#pragma weak napi_define_class
#pragma weak napi_get_new_target
#pragma weak napi_wrap
#pragma weak napi_unwrap
#pragma weak napi_type_tag_object
#pragma weak napi_check_object_type_tag
