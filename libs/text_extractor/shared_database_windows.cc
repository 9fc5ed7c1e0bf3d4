// The magic database on Windows: libmagic's built-in path names the build
// machine's prefix, so the extractor reads magic.mgc from its own DLL's
// folder (the archive ships it there), or the file the MAGIC variable names,
// through the UTF-16 name: a folder with any characters works.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "common/platform.h"
#include "text_extractor/shared_database.h"

namespace velquin::text {
namespace {

constexpr uint32_t kCompiledMagicWord = 0xF11E041C;

std::wstring databasePath() {
  if (const char *variable = std::getenv("MAGIC"); variable != nullptr && *variable != '\0') {
    std::optional<std::u16string> wide = utf8ToWide(variable);
    if (wide) return std::wstring(wide->begin(), wide->end());
  }
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&databasePath), &module))
    return {};
  std::wstring path(32768, L'\0');
  DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  std::size_t slash = path.find_last_of(L"\\/");
  path.resize(slash == std::wstring::npos ? 0 : slash + 1);
  return path + L"magic.mgc";
}

}  // namespace

SharedDatabase::SharedDatabase() {
  std::wstring path = databasePath();
  if (path.empty()) return;
  std::FILE *file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return;
  char block[65536];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) content_.append(block, got);
  std::fclose(file);
  uint32_t word = 0;
  if (content_.size() < sizeof word) return;
  std::memcpy(&word, content_.data(), sizeof word);
  if (word != kCompiledMagicWord) return;
  buffers_.push_back(content_.data());
  sizes_.push_back(content_.size());
}

SharedDatabase::~SharedDatabase() { release(); }

int SharedDatabase::load(magic_set *cookie) {
  if (buffers_.empty()) return -1;
  return magic_load_buffers(cookie, buffers_.data(), sizes_.data(), buffers_.size());
}

void SharedDatabase::release() {
  buffers_.clear();
  sizes_.clear();
  content_.clear();
}

}  // namespace velquin::text
