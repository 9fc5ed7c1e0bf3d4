#include "framework/lifecycle.h"

#include <memory>
#include <new>

#include "analysis/analysis_pools.h"
#include "analysis/control.h"
#include "analysis/drain.h"
#include "analysis/queues.h"
#include "analysis/result_writer.h"
#include "analysis/workers.h"
#include "common/chapter_sidecars.h"
#include "common/contract_level.h"
#include "common/face_detection_setting.h"
#include "common/file_identity.h"
#include "common/host_events.h"
#include "common/log.h"
#include "extractors/sibling_entry_points.h"
#include "framework/config_file.h"
#include "import/batch_import.h"
#include "import/sibling_formats.h"
#include "import/split_siblings.h"
#include "quarantine/quarantine.h"
#include "store/database.h"
#include "store/sqlite_failures.h"
#include "store/thumbnail_owner.h"

namespace velquin {

FrameworkCore *createFramework() {
  auto *core = new (std::nothrow) FrameworkCore();
  if (core == nullptr) return nullptr;
  setContractLevel(ContractLevel::Original);  // every start begins with the original contract
  Runtime &rt = runtime();
  // Queues and coordination exist before the threads that use them; the
  // control state is created zeroed (every flag 0).
  rt.queues = new AnalysisQueues();
  rt.control = new AnalysisControl();
  AnalysisControl &control = *rt.control;
  AnalysisQueues &queues = *rt.queues;
  core->writerThread = std::thread([&control, &queues, &rt] { writerMain(control, queues, rt.db); });
  core->videoWorkerThread = std::thread([&control, &queues] { videoWorkerMain(control, queues); });
  core->audioWorkerThread = std::thread([&control, &queues] { audioWorkerMain(control, queues); });
  core->imageWorkerThread = std::thread([&control, &queues] { imageWorkerMain(control, queues); });
  InitAudioExtractor();
  InitVideoExtractor();
  (void)loadedSplitSiblings();  // the split pairs are looked up by name once, here
  tellSiblingsFormatLists(FormatLists::Original);
  return core;
}

void destroyFramework(FrameworkCore *core) {
  Runtime &rt = runtime();
  MetadataDb *published = rt.db.load(std::memory_order_acquire);
  (void)drainAllQueues(*rt.queues, *rt.control,
                       published && published->thumbnailDir ? published->thumbnailDir->c_str() : nullptr);
  // The writer last: it ends once every analysis thread has.
  for (std::thread *thread : {&core->audioWorkerThread, &core->videoWorkerThread, &core->imageWorkerThread}) {
    if (thread->joinable()) thread->join();
  }
  for (std::thread &thread : core->poolThreads) {
    if (thread.joinable()) thread.join();
  }
  if (core->writerThread.joinable()) core->writerThread.join();
  stopQuarantine();  // the workers used it until the joins
  delete rt.control;
  rt.control = nullptr;
  delete rt.queues;
  rt.queues = nullptr;
  core->currentPath.reset();
  setReportedDatabase(nullptr);
  if (MetadataDb *db = rt.db.exchange(nullptr)) {
    closeDatabase(*db);
    delete db;
  }
  TerminateAudioExtractor();
  TerminateVideoExtractor();
  QelAutoChapterTerminate();
  setContractLevel(ContractLevel::Original);
  setChapterSidecarFolder(std::nullopt);
  tellSiblingsFormatLists(FormatLists::Original);
  delete core;
}

namespace {

// Everything of a failed start-up is torn down again; the framework stays
// not initialised.
ResultCode failStartUp(std::unique_ptr<MetadataDb> db, ResultCode result) {
  Runtime &rt = runtime();
  if (db) {
    closeDatabase(*db);
  }
  requestTermination(*rt.control);
  destroyFramework(rt.core);
  rt.core = nullptr;
  return result;
}

}  // namespace

ResultCode initialiseFramework(const char *configPath, NotifyCallback callback) {
  if (configPath == nullptr) return VELQUIN_MISSING_ARGUMENT;
  Runtime &rt = runtime();
  // One framework per process: a second start ends the first one.
  if (rt.core != nullptr) terminateFramework();

  rt.core = createFramework();
  if (rt.core == nullptr) return VELQUIN_MISSING_ARGUMENT;

  std::unique_ptr<MetadataDb> db(new (std::nothrow) MetadataDb());
  if (!db) return failStartUp(nullptr, VELQUIN_MISSING_ARGUMENT);
  db->configPath = configPath;
  auto dbPath = readConfigValue(configPath, kDbPathKey, kDbPathPieceLength, "rt");
  if (auto *value = std::get_if<std::string>(&dbPath)) {
    db->dbPath = std::move(*value);
  } else {
    db->dbPath = kDefaultDatabaseName;
  }
  // The whole configuration is read and checked before anything is made on
  // disk: a start refused for its configuration leaves no database behind.
  auto thumbnailDir = readConfigValue(configPath, kThumbnailPathKey, kThumbnailPathPieceLength, "r");
  auto *thumbnailValue = std::get_if<std::string>(&thumbnailDir);
  if (thumbnailValue == nullptr) return failStartUp(std::move(db), VELQUIN_CONFIG_FAILURE);
  if (namesFileSystemRoot(*thumbnailValue)) {
    logLine("@# THUMBNAIL_PATH= names the file system's root: %s\n", thumbnailValue->c_str());
    return failStartUp(std::move(db), VELQUIN_CONFIG_FAILURE);
  }
  findFileProbeFault();  // before the database: no file of the host is probed earlier
  // Two libraries in one thumbnail directory would sweep away each other's
  // files: the second is refused before anything is made.
  std::string owner;
  if (claimThumbnailDirectory(*thumbnailValue, *db->dbPath, ClaimMode::kCheckOnly, owner) == DirectoryClaim::kForeign) {
    logLine("@# THUMBNAIL_PATH= %s belongs to the library %s\n", thumbnailValue->c_str(), owner.c_str());
    return failStartUp(std::move(db), VELQUIN_CONFIG_FAILURE);
  }
  if (openDatabase(*db) != VELQUIN_OK) return failStartUp(std::move(db), VELQUIN_DB_FAILURE);
  db->thumbnailDir = std::move(*thumbnailValue);
  // Marked as this library's once its database is there (the start writes
  // no file that exists, so an orphaned marker waits for the sweep).
  (void)claimThumbnailDirectory(*db->thumbnailDir, *db->dbPath, ClaimMode::kClaimUnmarked, owner);
  rt.core->importThreads = configuredImportThreads(configPath, maximumImportThreads());
  // Read at both levels, used at level 2 only (chapter_sidecars.h).
  auto sidecarDir = readConfigValue(configPath, kChapterSidecarDirKey, kDbPathPieceLength, "r");
  auto *sidecarValue = std::get_if<std::string>(&sidecarDir);
  setChapterSidecarFolder(sidecarValue ? std::optional<std::string>(*sidecarValue) : std::nullopt);
  setChapterAnalyserTakesPath(chapterAnalyserTakesPath());
  rt.core->analysisThreads = configuredAnalysisThreads(configPath, defaultAnalysisThreads(), kMaximumAnalysisThreads);
  setConfiguredFaceDetection(configuredFaceDetection(configPath));
  startQuarantine(*db->dbPath);  // files a crashed process was parsing join the list

  db->configPath = nullptr;  // the host's text is not used after VelquinInit returns
  setReportedDatabase(db.get());
  rt.db.store(db.release(), std::memory_order_release);
  keepHostCallback(callback);
  return VELQUIN_OK;
}

ResultCode terminateFramework() {
  Runtime &rt = runtime();
  if (rt.core == nullptr) return VELQUIN_NOT_INITIALISED;
  requestTermination(*rt.control);
  destroyFramework(rt.core);
  rt.core = nullptr;
  return VELQUIN_OK;
}

}  // namespace velquin
