// The framework's process-wide state, in one place. VelquinInit creates it
// and destroyFramework releases it. Beside it only the host's callback
// (common/host_events.h), the database whose failures are remembered
// (store/sqlite_failures.h) and the quarantine (quarantine/quarantine.h)
// live across calls, each in its own layer.
#ifndef VELQUIN_FRAMEWORK_RUNTIME_H
#define VELQUIN_FRAMEWORK_RUNTIME_H

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "store/metadata_db.h"
#include "velquin.h"

namespace velquin {

struct AnalysisQueues;
struct AnalysisControl;

struct FrameworkCore {
  // The path that the import in progress has chosen; empty between imports.
  // Used on the host's thread only.
  std::optional<std::string> currentPath;
  // IMPORT_THREADS= of the configuration, or the cores: command 20's default.
  int32_t importThreads = 1;
  // ANALYSIS_THREADS= of the configuration, or the cores the host's thread
  // leaves: each kind's pool at level 2.
  int32_t analysisThreads = 1;
  std::thread writerThread;
  std::thread videoWorkerThread;
  std::thread audioWorkerThread;
  std::thread imageWorkerThread;
  // The pools' further threads, started when the host asks for level 2.
  // Host's thread only.
  std::vector<std::thread> poolThreads;
};

struct Runtime {
  // Null while the framework is not initialised. Read and written on the
  // host's thread only (the host makes one call at a time).
  FrameworkCore *core = nullptr;
  // The database context. The writer thread reads it at every pass, so it is
  // published only once its connections are open, and withdrawn only after
  // the writer has been joined.
  std::atomic<MetadataDb *> db{nullptr};
  // Created before the background threads start and released after they have
  // been joined, so the threads may use them without further care.
  AnalysisQueues *queues = nullptr;
  AnalysisControl *control = nullptr;
};

// Reached by the framework's own files only: the layers below get what they
// use as arguments.
Runtime &runtime();

inline bool frameworkInitialised() { return runtime().core != nullptr; }

// The database context; only while initialised.
inline MetadataDb &database() { return *runtime().db.load(std::memory_order_acquire); }

}  // namespace velquin

#endif  // VELQUIN_FRAMEWORK_RUNTIME_H
