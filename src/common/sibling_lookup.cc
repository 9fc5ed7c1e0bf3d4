/*
 * Maps an address to the loaded module that contains it, then looks the name up through that
 * module's handle; a failure at either step gives null.
 */
#include "common/sibling_lookup.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace velquin {

AnyFunction functionBeside(const void *anchor, const char *name) {
#if defined(_WIN32)
  HMODULE module = nullptr;
  // The flags make the second argument an address instead of a module name, and take no reference,
  // so no FreeLibrary must follow.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(anchor), &module))
    return nullptr;
  return reinterpret_cast<AnyFunction>(reinterpret_cast<void *>(GetProcAddress(module, name)));
#else
  Dl_info info{};
  // Unlike most POSIX calls, dladdr answers 0 for failure.
  if (dladdr(anchor, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  // dladdr yields only a path, while dlsym needs a handle; RTLD_NOLOAD gives null instead of
  // loading a library that isn't resident.
  void *library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  void *symbol = dlsym(library, name);
  // The reference RTLD_NOLOAD added; the library stays loaded through the
  // framework's own link to it.
  dlclose(library);
  return reinterpret_cast<AnyFunction>(symbol);
#endif
}

}  // namespace velquin
