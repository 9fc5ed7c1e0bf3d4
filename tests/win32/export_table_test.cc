// The export tables of the DLLs as a host's loader sees them: velquin.dll
// exports the nine functions under their plain names (no leading underscore,
// no "@n" suffix of a stdcall name) and nothing else, and each sibling DLL
// exactly the entry points of its role. Read from the files themselves.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The names in the export directory of a PE file, or nothing when the file
// cannot be read or is no PE image.
std::set<std::string> exportedNames(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::set<std::string> names;
  auto at = [&](std::size_t offset, std::size_t size) -> const char * {
    return offset + size <= image.size() ? image.data() + offset : nullptr;
  };
  const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(at(0, sizeof(IMAGE_DOS_HEADER)));
  if (dos == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) return names;
  const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(at(dos->e_lfanew, sizeof(IMAGE_NT_HEADERS32)));
  if (nt == nullptr || nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    return names;
  }
  const IMAGE_DATA_DIRECTORY &directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.VirtualAddress == 0) return names;
  const auto *sections = reinterpret_cast<const IMAGE_SECTION_HEADER *>(
      at(dos->e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt->FileHeader.SizeOfOptionalHeader,
         sizeof(IMAGE_SECTION_HEADER) * nt->FileHeader.NumberOfSections));
  if (sections == nullptr) return names;
  auto fileOffset = [&](DWORD rva) -> std::size_t {
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i) {
      const IMAGE_SECTION_HEADER &s = sections[i];
      if (rva >= s.VirtualAddress && rva < s.VirtualAddress + s.SizeOfRawData) {
        return rva - s.VirtualAddress + s.PointerToRawData;
      }
    }
    return image.size();
  };
  const auto *exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(
      at(fileOffset(directory.VirtualAddress), sizeof(IMAGE_EXPORT_DIRECTORY)));
  if (exports == nullptr) return names;
  const auto *nameRvas =
      reinterpret_cast<const DWORD *>(at(fileOffset(exports->AddressOfNames), 4 * exports->NumberOfNames));
  if (nameRvas == nullptr) return names;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    std::size_t offset = fileOffset(nameRvas[i]);
    if (const char *name = at(offset, 1)) names.insert(std::string(name, strnlen(name, image.size() - offset)));
  }
  // Anything exported by ordinal only would be outside the names: count it.
  if (exports->NumberOfFunctions != exports->NumberOfNames) names.insert("<ordinal-only export>");
  return names;
}

std::string binaryFile(const std::string &name) { return "Z:" VELQUIN_BINARY_DIR "/bin/" + name; }

TEST(ExportTable, TheFrameworkExportsExactlyTheNinePlainNames) {
  const std::set<std::string> expected = {
      "GetSupportedMediaTypes", "VelquinInit",      "VelquinAPI",         "VelquinRead",     "VelquinUpdate",
      "VelquinGetDBInst",       "VelquinExeQuery",  "VelquinExeQueryRet", "VelquinTerminate"};
  EXPECT_EQ(exportedNames(binaryFile("velquin.dll")), expected);
  // The loader finds each under that name in the library this program runs with.
  HMODULE framework = GetModuleHandleW(L"velquin.dll");
  ASSERT_NE(framework, nullptr);
  for (const std::string &name : expected) {
    EXPECT_NE(reinterpret_cast<void *>(GetProcAddress(framework, name.c_str())), nullptr) << name;
  }
}

TEST(ExportTable, EachSiblingExportsTheEntryPointsOfItsRole) {
  // The required entry points, and for an extractor the optional split,
  // chosen-slot and format-list ones (<Kind>ImportRead, ...Write, ...At,
  // ...ReadAt, ...FormatLists), which the real extractors export and the
  // stubs do not: nothing else.
  // The other optional ones of sibling_entry_points.h are listed per role.
  struct Sibling {
    const char *file;
    std::set<std::string> entryPoints;
    const char *importKind;  // null for an analyser
    std::set<std::string> otherOptional;
  };
  const Sibling siblings[] = {
      {"velquin_audio_extractor.dll",
       {"InitAudioExtractor", "TerminateAudioExtractor", "AudioImport"},
       "Audio",
       {"AudioExtractorSetContractLevel"}},
      {"velquin_video_extractor.dll", {"InitVideoExtractor", "TerminateVideoExtractor", "VideoImport"}, "Video", {}},
      {"velquin_image_extractor.dll", {"ImageImport"}, "Image", {"ImageSetFaceDetection"}},
      {"velquin_text_extractor.dll", {"TextImport"}, "Text", {}},
      {"velquin_chapter_analyser.dll",
       {"QelAutoChapterExtractor", "QelAutoChapterTerminate"},
       nullptr,
       {"QelAutoChapterExtractorTo", "QelAutoChapterExtractorThreadSafe"}},
      {"velquin_mood_analyser.dll", {"QelMoodExtractor"}, nullptr, {"QelMoodExtractorThreadSafe"}},
      {"velquin_image_analyser.dll",
       {"QelImageExtractor"},
       nullptr,
       {"QelImageExtractorThreadSafe", "QelImageFaceExtractor"}},
  };
  for (const Sibling &sibling : siblings) {
    SCOPED_TRACE(sibling.file);
    std::set<std::string> optional = sibling.otherOptional;
    if (sibling.importKind != nullptr) {
      for (const char *suffix : {"ImportAt", "ImportRead", "ImportReadAt", "ImportWrite", "ImportFormatLists"})
        optional.insert(std::string(sibling.importKind) + suffix);
    }
    std::set<std::string> exported = exportedNames(binaryFile(sibling.file));
    for (const std::string &name : sibling.entryPoints) EXPECT_EQ(exported.count(name), 1u) << name;
    for (const std::string &name : exported)
      EXPECT_TRUE(sibling.entryPoints.count(name) == 1 || optional.count(name) == 1) << name;
  }
}

TEST(ExportTable, SqliteIsTheSerializedBuild) {
  // The main connection is shared by the host's thread and the writer.
  HMODULE sqlite = GetModuleHandleW(L"sqlite3.dll");
  ASSERT_NE(sqlite, nullptr);
  auto threadsafe = reinterpret_cast<int (*)()>(GetProcAddress(sqlite, "sqlite3_threadsafe"));
  ASSERT_NE(threadsafe, nullptr);
  EXPECT_EQ(threadsafe(), 1);
}

}  // namespace
