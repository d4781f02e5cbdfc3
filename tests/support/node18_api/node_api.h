// node_api.h as Node 18 (Debian 12's nodejs and libnode-dev) declares it to
// C++: napi_module_register carries [[deprecated]]. Newer headers dropped the
// attribute, so the module's sources are also compiled against this one to
// keep them building with -Werror on a stock Debian 12 machine.
#pragma once
// (a system header, as the real one is: #include_next is a GCC extension)
#pragma GCC system_header
#include_next <node_api.h>

extern "C" [[deprecated]] NAPI_EXTERN void NAPI_CDECL napi_module_register(napi_module* mod);
