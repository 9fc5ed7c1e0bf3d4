#include "session.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>

#include "config.h"
#include "console.h"
#include "document_facts.h"
#include "errors.h"
#include "interrupt.h"
#include "photo_sql.h"
#include "result_words.h"
#include "sidecar_place.h"
#include "wait.h"

namespace velquin::tool {

std::string failureWords(ResultCode result, bool import) {
  std::string words = import ? importResultWords(result) : (resultWords(result) ? resultWords(result) : "");
  if (words.empty()) words = fmt::format("the framework answered {}", result);
  if (result != VELQUIN_DB_FAILURE) return words;
  // 0: no failure recorded; 2: a framework without the command.
  ResultCode reason = VelquinAPI(VELQUIN_CMD_LAST_SQLITE_ERROR, nullptr);
  if (reason == 0 || reason == VELQUIN_NOT_INITIALISED) return words;
  return words + ": " + sqliteReasonWords(reason);
}

namespace {
// As long as the framework's own statements wait for another connection.
constexpr int kReadLockWaitMs = 5000;
}  // namespace

Session::Session(const GlobalOptions &options) {
  ResolvedConfig config = resolveConfig(options.configPath);
  configPath_ = config.path;
  checkConfigBeforeInit(configPath_, options.createLibrary || config.toolsOwnDatabase);
  // The framework keeps the chapter sidecars there for a host of level 2.
  std::optional<ConfigValue> sidecars = readConfigKey(configPath_, "CHAPTER_SIDECAR_DIR=", kDbPathPiece);
  setSidecarFolder(sidecars ? std::optional<std::string>(sidecars->value) : std::nullopt);
  ResultCode result = VelquinInit(configPath_.c_str(), &EventInbox::callback);
  if (result != 0) fail(kExitFramework, "{}", explainInitFailure(result, configPath_));
  // The tool is written for the extended contract: it counts on events 32
  // and 64 and on the sweep's events.
  CommandArguments level[1] = {reinterpret_cast<CommandArguments>(static_cast<intptr_t>(VELQUIN_CONTRACT_EXTENDED))};
  bool extended = VelquinAPI(VELQUIN_CMD_SET_CONTRACT_LEVEL, level) == VELQUIN_OK;
  // The queries of photographs call the tool's own SQL functions.
  (void)registerPhotoFunctions(VelquinGetDBInst());
  (void)registerDocumentFunctions(VelquinGetDBInst());
  // The tool's own reads run on the host's connection, which waits for no
  // lock unless told: a listing would fail while another process (or this
  // one's result writer) commits a batch of analysis results.
  sqlite3_busy_timeout(VelquinGetDBInst(), kReadLockWaitMs);
  if (const char *file = sqlite3_db_filename(VelquinGetDBInst(), "main"); file != nullptr && *file != '\0')
    setDatabaseForExit(file);
  SupportedMediaTypes *types = GetSupportedMediaTypes();
  if (types != nullptr) {
    mediaTypes_ = MediaTypes(types->audioList, types->videoList, types->imageList, types->textList, extended);
    std::free(types);
  }
}

Session::~Session() { VelquinTerminate(); }

// Two paths give three slots: the number 2 stored as a pointer, then two pointers into the strings
// of paths_. Those strings must therefore stay unchanged while the slots are in use.
ArgumentVector::ArgumentVector(std::vector<std::string> paths) : paths_(std::move(paths)) {
  slots_.push_back(reinterpret_cast<CommandArguments>(static_cast<intptr_t>(paths_.size())));
  for (const std::string &path : paths_) slots_.push_back(const_cast<char *>(path.c_str()));
}

}  // namespace velquin::tool
