// The framework's process-wide state, in one place. VelquinInit creates it
// and destroyFramework releases it; nothing else keeps state across calls.
#ifndef VELQUIN_FRAMEWORK_RUNTIME_H
#define VELQUIN_FRAMEWORK_RUNTIME_H

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

struct AnalysisQueues;
struct AnalysisControl;
class Quarantine;

struct FrameworkCore {
  // The path that the import in progress has chosen; empty between imports.
  // Used on the host's thread only.
  std::optional<std::string> currentPath;
  // THUMBNAIL_PATH= of the configuration, handed to the extractors; also the
  // only directory in which the framework removes files named by the database.
  std::optional<std::string> thumbnailDir;
  // IMPORT_THREADS= of the configuration, or the cores: command 20's default.
  int32_t importThreads = 1;
  std::thread writerThread;
  std::thread videoWorkerThread;
  std::thread audioWorkerThread;
  std::thread imageWorkerThread;
};

struct Runtime {
  // Null while the framework is not initialised. Read and written on the
  // host's thread only (the host makes one call at a time).
  FrameworkCore *core = nullptr;
  // The database context. The writer thread reads it at every pass, so it is
  // published only once its connections are open, and withdrawn only after
  // the writer has been joined.
  std::atomic<MetadataDb *> db{nullptr};
  // The host's callback; survives termination, replaced only by a non-null
  // callback at a later VelquinInit.
  std::atomic<NotifyCallback> callback{nullptr};
  // Created before the background threads start and released after they have
  // been joined, so the threads may use them without further care.
  AnalysisQueues *queues = nullptr;
  AnalysisControl *control = nullptr;
  // The crash journal and quarantine list (import/quarantine.h): set once
  // the database is open, read by the workers, released after the joins.
  std::atomic<Quarantine *> quarantine{nullptr};
};

Runtime &runtime();

inline bool frameworkInitialised() { return runtime().core != nullptr; }

// The database context; only while initialised.
inline MetadataDb &database() { return *runtime().db.load(std::memory_order_acquire); }

}  // namespace velquin

#endif  // VELQUIN_FRAMEWORK_RUNTIME_H
