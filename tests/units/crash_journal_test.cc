// The crash journal's records across processes, and the quarantine list's
// file form.
#include <gtest/gtest.h>

#include <filesystem>

#include "quarantine/crash_journal.h"
#include "quarantine/quarantine_list.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velquin {
namespace {

namespace fs = std::filesystem;

// A fresh directory of its own (these tests link the framework's objects,
// not the library that the test support's fixtures start).
class TempDir {
 public:
  // The process id keeps test programs running at the same time apart, and the counter keeps the
  // directories of one process apart: the second one made by process 812 ends in "-812-2".
  TempDir() {
    static int serial = 0;
    path_ = (fs::temp_directory_path() /
             ("velquin-journal-" + std::to_string(currentProcessId()) + "-" + std::to_string(++serial)))
                .string();
    // A directory left by an earlier process with the same id would hand its files to this test,
    // and the journal tests begin by expecting no records.
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    // With an error_code, remove_all reports file system errors instead of throwing; an exception
    // leaving a destructor would end the whole test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

TEST(CrashJournal, ARecordLeftBehindIsHandedToTheNextOpenOnce) {
  TempDir dir;
  std::string journalPath = dir.file("lib.db.inflight");
  // Exactly at the limit: this path must be accepted and come back whole, while one byte more is
  // refused.
  std::string longest(CrashJournal::kMaximumPath, 'x');
  {
    std::vector<JournalEntry> none;
    auto journal = CrashJournal::open(journalPath, none);
    ASSERT_NE(journal, nullptr);
    EXPECT_TRUE(none.empty());
    // The newline inside the path must come back as a byte of it, not as the end of a record.
    EXPECT_TRUE(journal->mark(JournalRole::Import, "/m/a\nb.mp3"));
    EXPECT_TRUE(journal->mark(JournalRole::Video, "/m/clip.mkv"));
    EXPECT_TRUE(journal->mark(JournalRole::Audio, "/m/done.mp3"));
    journal->clear(JournalRole::Audio);  // returned normally
    EXPECT_TRUE(journal->mark(JournalRole::Image, longest));
    // A refused mark must also leave the role's earlier record alone: leftOver[2] below still
    // holds the 'x' path marked just before.
    EXPECT_FALSE(journal->mark(JournalRole::Image, longest + "x"));  // too long to record: nothing
    // Closed without clearing: what a process that dies leaves.
  }
  std::vector<JournalEntry> leftOver;
  auto journal = CrashJournal::open(journalPath, leftOver);
  ASSERT_NE(journal, nullptr);
  // Four marks were accepted and one was cleared, so three records remain.
  ASSERT_EQ(leftOver.size(), 3u);
  EXPECT_EQ(leftOver[0].role, JournalRole::Import);
  EXPECT_EQ(leftOver[0].path, "/m/a\nb.mp3");
  EXPECT_EQ(leftOver[1].role, JournalRole::Video);
  EXPECT_EQ(leftOver[1].path, "/m/clip.mkv");
  EXPECT_EQ(leftOver[2].role, JournalRole::Image);
  EXPECT_EQ(leftOver[2].path, longest);
  // Nothing is cleared on this journal before it closes, so the empty result of the third open
  // shows that the second open itself used the records up.
  journal.reset();
  std::vector<JournalEntry> again;
  EXPECT_NE(CrashJournal::open(journalPath, again), nullptr);
  EXPECT_TRUE(again.empty());
}

#if !defined(_WIN32)
// Keeps the order of the entries, so comparing the result checks the order in which open hands
// records over as well as their paths.
std::vector<std::string> pathsOf(const std::vector<JournalEntry> &entries) {
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  for (const JournalEntry &entry : entries) paths.push_back(entry.path);
  return paths;
}

// The extraction threads' records: one per thread beside the role records,
// taken for imports at the next open.
TEST(CrashJournal, ReaderRecordsLeftBehindAreImportsOfTheNextOpen) {
  TempDir dir;
  std::string journalPath = dir.file("lib.db.inflight");
  // The highest valid index; kReaderSlots itself is one past the end and must be refused below.
  const std::size_t last = CrashJournal::kReaderSlots - 1;
  {
    std::vector<JournalEntry> none;
    auto journal = CrashJournal::open(journalPath, none);
    ASSERT_NE(journal, nullptr);
    EXPECT_TRUE(journal->markReader(0, "/m/first.jpg"));
    EXPECT_TRUE(journal->markReader(1, "/m/done.jpg"));
    journal->clearReader(1);
    // Only this call names a company. Slot 0 is marked without one and comes back as Together,
    // while the role record made with mark comes back as Alone.
    EXPECT_TRUE(journal->markReader(last, "/m/last.mp3", JournalCompany::Retry));
    EXPECT_FALSE(journal->markReader(CrashJournal::kReaderSlots, "/m/none.mp3"));
    EXPECT_TRUE(journal->mark(JournalRole::Audio, "/m/worker.mp3"));
  }
  std::vector<JournalEntry> leftOver;
  auto journal = CrashJournal::open(journalPath, leftOver);
  ASSERT_NE(journal, nullptr);
  // The role record was marked last but comes first: the order follows the kind of record and then
  // the slot, not the time of the call.
  ASSERT_EQ(pathsOf(leftOver), (std::vector<std::string>{"/m/worker.mp3", "/m/first.jpg", "/m/last.mp3"}));
  EXPECT_EQ(leftOver[1].role, JournalRole::Import);
  EXPECT_EQ(leftOver[2].role, JournalRole::Import);
  // Who was in flight beside each call, and one death for all three.
  EXPECT_EQ(leftOver[0].company, JournalCompany::Alone);
  EXPECT_EQ(leftOver[1].company, JournalCompany::Together);
  EXPECT_EQ(leftOver[2].company, JournalCompany::Retry);
  // Records written through one open journal share an area number, which is what lets them be
  // judged as a single death.
  EXPECT_EQ(leftOver[0].area, leftOver[2].area);
  // clearAll takes the readers' records too.
  EXPECT_TRUE(journal->markReader(3, "/m/again.jpg"));
  journal->clearAll();
  journal.reset();
  std::vector<JournalEntry> again;
  EXPECT_NE(CrashJournal::open(journalPath, again), nullptr);
  EXPECT_TRUE(again.empty());
}

// The analysis pools' further threads: one record per thread, each with its
// kind's role, so that a crash quarantines the file that thread analysed
// as an analysis, not as an import.
TEST(CrashJournal, PoolRecordsLeftBehindKeepTheirKind) {
  TempDir dir;
  std::string journalPath = dir.file("lib.db.inflight");
  const std::size_t last = CrashJournal::kPoolSlots - 1;
  {
    std::vector<JournalEntry> none;
    auto journal = CrashJournal::open(journalPath, none);
    ASSERT_NE(journal, nullptr);
    EXPECT_TRUE(journal->mark(JournalRole::Audio, "/m/worker.mp3"));
    // Unlike markReader, the caller passes the role here, and it must come back unchanged.
    EXPECT_TRUE(journal->markPool(0, JournalRole::Audio, "/m/pool-a.mp3"));
    EXPECT_TRUE(journal->markPool(1, JournalRole::Image, "/m/done.jpg"));
    journal->clearPool(1);
    EXPECT_TRUE(journal->markPool(last, JournalRole::Video, "/m/pool-v.mkv"));
    EXPECT_FALSE(journal->markPool(CrashJournal::kPoolSlots, JournalRole::Audio, "/m/none.mp3"));
    EXPECT_TRUE(journal->markReader(0, "/m/reader.jpg"));
  }
  std::vector<JournalEntry> leftOver;
  auto journal = CrashJournal::open(journalPath, leftOver);
  ASSERT_NE(journal, nullptr);
  // Role records come first, then readers, then pool slots by index, although the reader was
  // marked last. The cleared slot 1 and the refused index leave no trace.
  ASSERT_EQ(pathsOf(leftOver),
            (std::vector<std::string>{"/m/worker.mp3", "/m/reader.jpg", "/m/pool-a.mp3", "/m/pool-v.mkv"}));
  EXPECT_EQ(leftOver[2].role, JournalRole::Audio);
  EXPECT_EQ(leftOver[3].role, JournalRole::Video);
  EXPECT_TRUE(journal->markPool(5, JournalRole::Image, "/m/again.jpg"));
  journal->clearAll();
  journal.reset();
  std::vector<JournalEntry> again;
  EXPECT_NE(CrashJournal::open(journalPath, again), nullptr);
  EXPECT_TRUE(again.empty());
}

TEST(CrashJournal, ALiveProcesssRecordsAreNotTaken) {
  TempDir dir;
  std::string journalPath = dir.file("lib.db.inflight");
  // Two pipes fix the order of events: "ready" tells the parent that the child's record exists,
  // and "finish" keeps the child alive until the parent has opened the journal beside it.
  int ready[2], finish[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(finish), 0);
  pid_t child = ::fork();
  // The child reports through a byte, since a failed expectation would be noted only in its own
  // copy of the test's state. It leaves by _exit, which runs no destructors: otherwise its copy of
  // TempDir would delete the directory the parent is still using.
  if (child == 0) {
    std::vector<JournalEntry> none;
    auto journal = CrashJournal::open(journalPath, none);
    bool marked = journal && journal->mark(JournalRole::Import, "/m/parsing.mp3");
    char byte = marked ? 1 : 0;
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(finish[0], &byte, 1);  // holds its area until told
    ::_exit(0);                          // ends without clearing: its record stays
  }
  char byte = 0;
  // Blocks until the child has tried to mark its record, so the open below cannot come too early.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  {
    // Another process at work on the same database: its record is its own.
    std::vector<JournalEntry> leftOver;
    auto journal = CrashJournal::open(journalPath, leftOver);
    ASSERT_NE(journal, nullptr);
    EXPECT_TRUE(leftOver.empty());
    EXPECT_TRUE(journal->mark(JournalRole::Import, "/m/mine.mp3"));
    // Without this the last open would report "/m/mine.mp3" as well as the child's record.
    journal->clear(JournalRole::Import);
  }
  ASSERT_EQ(::write(finish[1], &byte, 1), 1);
  int status = 0;
  // The child must have ended before the final open; until then its record still counts as that of
  // a live process.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::vector<JournalEntry> leftOver;
  EXPECT_NE(CrashJournal::open(journalPath, leftOver), nullptr);
  EXPECT_EQ(pathsOf(leftOver), std::vector<std::string>{"/m/parsing.mp3"});
  for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

TEST(CrashJournal, ALinkAtTheJournalsNameIsNotFollowed) {
  TempDir dir;
  std::string target = dir.file("precious.txt");
  ASSERT_TRUE(replaceWholeFile(target.c_str(), "keep"));
  ASSERT_EQ(::symlink(target.c_str(), dir.file("lib.db.inflight").c_str()), 0);
  std::vector<JournalEntry> leftOver;
  // The open must fail outright, and the target's content is read afterwards to show that nothing
  // was written through the link.
  EXPECT_EQ(CrashJournal::open(dir.file("lib.db.inflight"), leftOver), nullptr);
  EXPECT_EQ(readWholeFile(target.c_str()), "keep");
}
#endif

TEST(QuarantineList, EntriesSurviveTheirFileFormWhateverTheirBytes) {
  QuarantineEntries entries;
  entries["/m/plain.mp3"] = {kQuarantineImport, 4096, "2023-11-14 22:13:20"};
  // Newline, blanks and digits imitate the list's own syntax, and \xE9 followed by a dot is not
  // valid UTF-8; a parser that splits at lines or blanks would misread this path.
  entries[std::string("/m/new\nline 12 34 \xE9.mkv")] = {kQuarantineAnalysis, 0, "1970-01-01 00:00:00"};
  // Both values lie past 32 bits: the size is 2^40, and the date is one second after the last that
  // a signed 32-bit time can hold.
  entries["/m/both.mp4"] = {kQuarantineImport | kQuarantineAnalysis, 1ULL << 40, "2038-01-19 03:14:08"};
  std::string text = formatQuarantine(entries);
  QuarantineEntries back = parseQuarantine(text);
  ASSERT_EQ(back.size(), entries.size());
  for (const auto &[path, entry] : entries) {
    // Must stop the test on a missing path, because back[path] below would insert an empty entry
    // for it.
    ASSERT_EQ(back.count(path), 1u) << path;
    EXPECT_EQ(back[path].scopes, entry.scopes);
    EXPECT_EQ(back[path].fileSize, entry.fileSize);
    EXPECT_EQ(back[path].modificationDate, entry.modificationDate);
  }

  // Damage keeps the entries before it; a foreign file gives nothing.
  std::size_t cut = text.rfind(" 12 /m/plain.mp3");
  ASSERT_NE(cut, std::string::npos);
  // In the text the path's length, 12, stands before the path. Keeping 5 bytes from the cut leaves
  // " 12 /", one byte of the twelve, so this last entry is dropped and the two before it remain.
  EXPECT_EQ(parseQuarantine(text.substr(0, cut + 5)).size(), entries.size() - 1);
  EXPECT_TRUE(parseQuarantine("SQLite format 3\n1 2 3 x 4 y\n").empty());
  EXPECT_TRUE(parseQuarantine("").empty());

  TempDir dir;
  std::string listPath = dir.file("lib.db.quarantine");
  // No file has been written yet: a missing list reads as an empty one.
  EXPECT_TRUE(loadQuarantine(listPath).empty());
  ASSERT_TRUE(saveQuarantine(listPath, entries));
  EXPECT_EQ(loadQuarantine(listPath).size(), entries.size());
  std::vector<std::string> names;  // no temporary file stays beside it
  for (const auto &item : fs::directory_iterator(dir.path())) {
    names.push_back(item.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"lib.db.quarantine"});
}

}  // namespace
}  // namespace velquin
