#include "serve_reader.h"

#include "document_facts.h"
#include "errors.h"
#include "photo_sql.h"
#include "shown_texts.h"

namespace velquin::tool {

using Clock = std::chrono::steady_clock;

struct Reader {
  sqlite3 *db = nullptr;
  // Set by each lease; read by the progress handler on the lease's thread.
  Clock::time_point deadline = Clock::time_point::max();
};

namespace {

// SQLite's virtual machine steps between two calls of the handler: a few
// microseconds of work, so a deadline is kept to within a millisecond.
constexpr int kStepsBetweenChecks = 1000;

int pastDeadline(void *reader) { return Clock::now() > static_cast<Reader *>(reader)->deadline ? 1 : 0; }

}  // namespace

ReadConnections::ReadConnections(std::string databasePath, std::chrono::milliseconds queryBudget)
    : path_(std::move(databasePath)), budget_(queryBudget) {}

ReadConnections::~ReadConnections() {
  for (Reader *reader : idle_) {
    sqlite3_close(reader->db);
    delete reader;
  }
}

ReadConnections::Lease ReadConnections::lease() {
  Reader *reader = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      reader = idle_.back();
      idle_.pop_back();
    }
  }
  if (reader == nullptr) {
    sqlite3 *db = nullptr;
    // Read-only: whatever a request asks, this connection cannot write.
    int opened = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (opened != SQLITE_OK) {
      std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
      sqlite3_close(db);
      fail(kExitFramework, "cannot open the library {} to read it: {}", path_, reason);
    }
    sqlite3_busy_timeout(db, kReadBusyTimeoutMs);
    (void)registerPhotoFunctions(db);
    (void)registerDocumentFunctions(db);
    (void)registerShownTexts(db);
    reader = new Reader{db};
    // A view or a query that runs without end (a recursive view planted in
    // the database, a search of a huge library) would hold a thread and a
    // core for good.
    if (budget_.count() > 0) sqlite3_progress_handler(db, kStepsBetweenChecks, pastDeadline, reader);
  }
  if (budget_.count() > 0) reader->deadline = Clock::now() + budget_;
  return {*this, reader};
}

void ReadConnections::giveBack(Reader *reader) {
  std::lock_guard<std::mutex> lock(mutex_);
  idle_.push_back(reader);
}

ReadConnections::Lease::Lease(ReadConnections &pool, Reader *reader) : pool_(pool), reader_(reader) {}

ReadConnections::Lease::~Lease() { pool_.giveBack(reader_); }

TypedRows ReadConnections::Lease::rows(const std::string &sql, const std::vector<Binding> &bindings) const {
  return runTypedOn(reader_->db, sql, bindings);
}

int64_t ReadConnections::Lease::dataVersion() const {
  TypedRows version = rows("PRAGMA data_version;");
  if (version.rows.empty()) return 0;
  const int64_t *value = std::get_if<int64_t>(&version.rows[0][0]);
  return value != nullptr ? *value : 0;
}

}  // namespace velquin::tool
