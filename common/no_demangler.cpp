// The library's own __cxa_demangle, linked only where the C++ runtime is
// linked in statically (the device build, the NDK's c++_static). Nothing in
// the library demangles names: the runtime's default terminate handler is
// the only caller, to print the type of an exception nobody caught, and no
// exception leaves the library's entry points. Defining the function here
// keeps the runtime's demangler, about 140 KB of code, tables and unwind
// data, out of the file an app carries; such a last message then names the
// type in its mangled form.
#include <cstddef>

extern "C" __attribute__((visibility("hidden"))) char *__cxa_demangle(const char *, char *,
                                                                     std::size_t *,
                                                                     int *status) {
  // -2: "not a valid name under the C++ ABI mangling rules", the status
  // the handler already expects for names it cannot read.
  if (status != nullptr) *status = -2;
  return nullptr;
}
