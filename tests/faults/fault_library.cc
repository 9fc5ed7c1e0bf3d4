/*
 * Gives the fault tests their input files, a host process to run and a way to judge the database
 * left behind. A host run goes through startHost, finishHost and parseHostOutput in that order,
 * with the HostProcess carrying the process id and the pipe between the first two. The database is
 * judged from outside the framework: storedSignatures and integrityOf each open a SQLite
 * connection of their own and close it again. Signatures are plain text, so a faulted library can
 * be compared with a reference by string equality.
 */
#include "fault_library.h"

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <sstream>

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// A few of each kind: tagged and untagged audio (one with a cover), photos
// with EXIF data, and documents.
const char *const kCorpusFiles[] = {
    "audio/gen-id3v23-apic-id3v1.mp3", "audio/mutagen-no-tags.mp3", "audio/mutagen-id3v22-test.mp3",
    "audio/mutagen-silence-2s-PCM-44100-16-ID3v23.wav", "image/exiftool-ExifTool.jpg", "image/exiftool-Google.jpg",
    "text/exiftool-PDF.pdf",
};

// Makes a SQL string literal by doubling each single quote: it's becomes 'it''s'.
std::string sqlQuoted(const std::string &text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// A failed query yields the SQLite message in brackets, so it shows up in a signature instead of
// passing for a count of 0.
std::string countOf(sqlite3 *db, const std::string &sql) {
  sqlite3_stmt *statement = nullptr;
  std::string count;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
    count = std::to_string(sqlite3_column_int64(statement, 0));
  else
    count = std::string("(") + sqlite3_errmsg(db) + ")";
  sqlite3_finalize(statement);
  return count;
}

// Answers the first column of the first row as text. No row, a NULL and a failed statement all
// give an empty string.
std::string idOf(sqlite3 *db, const std::string &sql) {
  sqlite3_stmt *statement = nullptr;
  std::string id;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    // Copied at once, since SQLite's text pointer is no longer valid after the finalize below.
    if (const unsigned char *text = sqlite3_column_text(statement, 0)) id = reinterpret_cast<const char *>(text);
  }
  sqlite3_finalize(statement);
  return id;
}

struct KindTables {
  const char *extension;
  // Ends right after the equals sign; storedSignatures appends the quoted path.
  const char *idQuery;  // by filePath
  std::vector<std::pair<const char *, const char *>> tables;  // table, id column
};

// The order matters, because kindOf picks the entries by index.
const KindTables kKinds[] = {
    {".mp3", "SELECT audio_id FROM AudioExtraInfo WHERE filePath = ",
     {{"Audios", "id"}, {"AudioExtraInfo", "audio_id"}, {"Audio_Genres", "audio_id"}, {"Audio_Ratings", "audio_id"},
      {"Audio_Album", "audio_id"}, {"Thumbnails", "content_id"}}},
    {".jpg", "SELECT image_id FROM ImageExtraInfo WHERE filePath = ",
     {{"Images", "id"}, {"ImageExtraInfo", "image_id"}, {"Faces", "image_id"}, {"Thumbnails", "content_id"}}},
    {".pdf", "SELECT id FROM Texts WHERE filePath = ", {{"Texts", "id"}}},
};

// Whatever does not end in .jpg or .pdf counts as audio, so a .wav file uses the entry labelled
// .mp3.
const KindTables &kindOf(const std::string &path) {
  if (path.ends_with(".jpg")) return kKinds[1];
  if (path.ends_with(".pdf")) return kKinds[2];
  return kKinds[0];  // the audio files
}

}  // namespace

// Lists all files of copy 0, then all of copy 1, and so on; the copy number in front keeps the
// names apart, as in 0-exiftool-PDF.pdf and 1-exiftool-PDF.pdf. An empty result means no corpus,
// which the tests take as the sign to skip.
std::vector<std::string> linkCorpusMedia(const std::string &directory, int copies) {
  std::vector<std::string> paths;
  std::error_code error;
  if (!fs::is_directory(VELQUIN_CORPUS_DIR, error)) return paths;
  fs::create_directories(directory, error);
  for (int copy = 0; copy < copies; ++copy) {
    for (const char *name : kCorpusFiles) {
      fs::path source = fs::path(VELQUIN_CORPUS_DIR) / name;
      if (!fs::exists(source, error)) continue;
      std::string link = directory + "/" + std::to_string(copy) + "-" + source.filename().string();
      // The target is made absolute because a relative one would be resolved from the link's own
      // directory.
      fs::create_symlink(fs::absolute(source), link, error);
      if (!error) paths.push_back(link);
    }
  }
  return paths;
}

// A path without a row maps to an empty signature, a stored document to "Texts=1 ". If the
// database cannot be opened the map itself is empty.
std::map<std::string, std::string> storedSignatures(const std::string &dbPath, const std::vector<std::string> &paths) {
  std::map<std::string, std::string> signatures;
  sqlite3 *db = nullptr;
  // Without the create flag a missing file is an error, not a new empty database. Write access
  // lets SQLite roll back a journal left by an interrupted run.
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed.
    sqlite3_close(db);
    return signatures;
  }
  sqlite3_busy_timeout(db, 10000);
  for (const std::string &path : paths) {
    const KindTables &kind = kindOf(path);
    std::string id = idOf(db, kind.idQuery + sqlQuoted(path));
    std::string signature;
    if (!id.empty()) {
      for (const auto &[table, column] : kind.tables)
        signature += std::string(table) + "=" +
                     countOf(db, "SELECT count(*) FROM " + std::string(table) + " WHERE " + column + " = " +
                                     sqlQuoted(id)) + " ";
    }
    signatures[path] = signature;
  }
  sqlite3_close(db);
  return signatures;
}

std::string integrityOf(const std::string &dbPath) {
  sqlite3 *db = nullptr;
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 10000);
    verdict = idOf(db, "PRAGMA integrity_check");
  }
  sqlite3_close(db);
  return verdict;
}

void writeConfig(const std::string &configPath, const std::string &dbPath, const std::string &thumbnailDir) {
  writeText(configPath, "DB_PATH=" + dbPath + "\nTHUMBNAIL_PATH=" + thumbnailDir + "\n");
}

HostProcess startHost(const std::string &configPath, int batch, const std::vector<std::string> &paths) {
  int pipeEnds[2];
  HostProcess host;
  if (pipe(pipeEnds) != 0) return host;
  std::vector<std::string> arguments = {VELQUIN_IMPORT_HOST, configPath, std::to_string(batch)};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  std::vector<char *> argv;
  // These pointers lead into the strings of arguments, which must not change before execv.
  for (std::string &argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and buffered output inherited
    // from the test process.
    _exit(127);
  }
  // While the parent held this end open, finishHost would never see the end of the output.
  close(pipeEnds[1]);
  host.pid = pid;
  host.output = pipeEnds[0];
  return host;
}

// Drains the pipe before waiting, since a host blocked on a full pipe would never exit. Answers
// the exit status, or the negated signal number: -9 after SIGKILL.
int finishHost(HostProcess &host, std::string &output) {
  char buffer[4096];
  ssize_t got;
  while ((got = read(host.output, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
  close(host.output);
  int status = 0;
  waitpid(host.pid, &status, 0);
  host.pid = -1;
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

HostAnswers parseHostOutput(const std::string &output) {
  HostAnswers answers;
  std::istringstream lines(output);
  std::string line;
  // The framework's own log lines come in between; only the host's count.
  while (std::getline(lines, line)) {
    int first = 0, second = 0;
    if (std::sscanf(line.c_str(), "file %d %d", &first, &second) == 2) {
      answers.files[first] = second;
    } else if (std::sscanf(line.c_str(), "commit %d %d", &first, &second) == 2) {
      // Stores how many files had answered by then, which is the end of the batch. Three file
      // lines followed by "commit 2 0" give {3, 2} and, at the same index in reasons, 0.
      answers.commits.push_back({static_cast<int>(answers.files.size()), first});
      answers.reasons.push_back(second);
    } else if (line == "waiting") {
      answers.waited = true;
    } else if (line == "done") {
      answers.done = true;
    }
  }
  return answers;
}

}  // namespace velquin::testing
