/*
 * Drives the framework under test from outside: queries go through its C query call into rows of
 * optional strings, and an extension is matched against the media lists it reports. Test tracks
 * and covers come from ffmpeg command lines run by the shell, so paths and tag values are quoted
 * first. Risky code runs in a forked child whose exit status carries the verdict. Both the queries
 * and the list lookups need a framework that is already started.
 */
#include "audio_test_support.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "velquin.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELQUIN_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELQUIN_SANITIZED 1
#endif
#endif

namespace velquin::testing {
namespace {

bool inList(const char *list, const std::string &path) {
  std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == path.size()) return false;
  // An empty extension must be turned away above, because strstr finds the empty string in every
  // list.
  return std::strstr(list, path.substr(dot + 1).c_str()) != nullptr;
}

// The framework's four lists, asked of a running framework.
struct Lists {
  std::string audio, video, image, text;
};

Lists supportedLists() {
  Lists lists;
  if (SupportedMediaTypes *types = GetSupportedMediaTypes()) {
    // The texts are copied into strings here, so they outlive the free below. Without an answer
    // all four lists stay empty and nothing classifies.
    lists = {types->audioList, types->videoList, types->imageList, types->textList};
    std::free(types);
  }
  return lists;
}

}  // namespace

std::vector<Row> queryRows(const std::string &sql) {
  ResultTable table = nullptr;
  int32_t rows = 0, columns = 0;
  std::vector<Row> out;
  // A failed query looks the same as one without rows.
  if (VelquinExeQueryRet(sql.c_str(), &table, &rows, &columns) != 0) return out;
  for (int32_t r = 1; r <= rows; ++r) {
    Row row;
    for (int32_t c = 0; c < columns; ++c) {
      // The table is flat and its row 0 holds the column names, so data starts at r = 1: with 2
      // columns, the first data row is table[2] and table[3].
      const char *cell = table[r * columns + c];
      row.push_back(cell ? std::optional<std::string>(cell) : std::nullopt);
    }
    out.push_back(std::move(row));
  }
  sqlite3_free_table(table);
  return out;
}

std::string queryText(const std::string &sql) {
  auto rows = queryRows(sql);
  if (rows.empty() || rows[0].empty()) return "<none>";
  return rows[0][0].value_or("<null>");
}

int64_t rowCount(const std::string &table) { return std::stoll(queryText("SELECT count(*) FROM " + table + ";")); }

std::string sqlLiteral(const std::string &text) {
  // %Q adds the outer quotes and doubles inner ones: it's becomes 'it''s'.
  char *literal = sqlite3_mprintf("%Q", text.c_str());
  std::string out(literal);
  sqlite3_free(literal);
  return out;
}

bool classifiesAsAudio(const std::string &path) {
  Lists lists = supportedLists();
  return !inList(lists.image.c_str(), path) && !inList(lists.video.c_str(), path) &&
         inList(lists.audio.c_str(), path);
}

bool classifiesAsText(const std::string &path) {
  Lists lists = supportedLists();
  return !inList(lists.image.c_str(), path) && !inList(lists.video.c_str(), path) &&
         !inList(lists.audio.c_str(), path) && inList(lists.text.c_str(), path);
}

bool runFfmpeg(const std::string &arguments) {
  std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " </dev/null";
  return std::system(command.c_str()) == 0;
}

static std::string shellQuoted(const std::string &text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so it closes the text, adds an escaped
  // quote and reopens it.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool makeTrack(const std::string &path, const std::map<std::string, std::string> &tags, const std::string &cover) {
  std::string arguments = "-f lavfi -i sine=frequency=440:duration=1 -ac 2 ";
  if (!cover.empty()) arguments += "-i " + shellQuoted(cover) + " -map 0:a -map 1:v -c:v copy -disposition:v attached_pic ";
  for (const auto &[key, value] : tags) arguments += "-metadata " + shellQuoted(key + "=" + value) + " ";
  if (path.ends_with(".mp3")) arguments += "-id3v2_version 3 ";
  return runFfmpeg(arguments + shellQuoted(path));
}

bool makeCoverJpeg(const std::string &path, const std::string &colour) {
  return runFfmpeg("-f lavfi -i color=c=" + colour + ":s=64x64:d=1 -frames:v 1 " + shellQuoted(path));
}

int runIsolated(const std::function<int()> &body, int seconds) {
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(stdout);
  pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
#ifndef VELQUIN_SANITIZED
    // A sanitizer's shadow memory alone exceeds any such limit.
    rlimit memory{2048ul << 20, 2048ul << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
    alarm(static_cast<unsigned>(seconds));  // SIGALRM ends a hang
    // _Exit skips the exit handlers and static destructors inherited from the test process. Only
    // the low 8 bits of the result reach the parent, so body should return 0 to 255.
    std::_Exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velquin::testing
