// The tool as a person lives with it: analysis that completes, a bar that
// fits the terminal, questions before destroying, clean stops on signals,
// unreadable files named, and output that scripts can read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "flow_process.h"
#include "tool_harness.h"

namespace velquin::testing {
namespace {

namespace fs = std::filesystem;

// `copies` copies of the sample library side by side under one root.
std::string libraryOfCopies(const ToolHome &home, int copies) {
  // The copies land in copy0, copy1 and so on, so every file has a path of its own although the
  // contents repeat. Counts in the tests are therefore the sample's counts times `copies`.
  std::string root = home.path("library");
  fs::create_directories(root);
  for (int i = 0; i < copies; ++i) fs::copy(sampleLibrary(), root + "/copy" + std::to_string(i), fs::copy_options::recursive);
  return root;
}

std::string databaseOf(const ToolHome &home) { return home.path("data/velquin/library.db"); }

// A single value from the tool's database, read beside it.
std::string scalar(const ToolHome &home, const std::string &sql) {
  // Answers the first column of the first row as text. "<error>" stays when the database can't be
  // opened, the statement can't be prepared or there is no row, and "<null>" stands for an SQL
  // NULL, so a failing comparison shows which it was. Opening read-only keeps the check from
  // creating or changing the database.
  sqlite3 *db = nullptr;
  std::string value = "<error>";
  if (sqlite3_open_v2(databaseOf(home).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      const unsigned char *text = sqlite3_column_text(statement, 0);
      // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into
      // `value` first.
      value = text != nullptr ? reinterpret_cast<const char *>(text) : "<null>";
    }
    sqlite3_finalize(statement);
  }
  // SQLite hands out a handle even when opening fails, so the close stands outside the success
  // branch.
  sqlite3_close(db);
  return value;
}

// Adds up the rows of the four tables that hold one kind of file each. If the query fails,
// scalar() answers "<error>" and std::stol throws, so a broken database ends the test instead of
// counting as zero.
long storedFiles(const ToolHome &home) {
  return std::stol(scalar(home, "SELECT (SELECT count(*) FROM AudioExtraInfo) + (SELECT count(*) FROM VideoExtraInfo)"
                                " + (SELECT count(*) FROM ImageExtraInfo) + (SELECT count(*) FROM Texts)"));
}

std::size_t occurrences(const std::string &text, const std::string &needle) {
  std::size_t n = 0;
  // The search resumes one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

// RFC 4180 records, strictly: quoted fields with doubled quotes, CRLF ends.
std::vector<std::vector<std::string>> parseCsv(const std::string &text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // `quoted` holds while inside the quotes. `wasQuoted` remembers until the next comma or CRLF
  // that this field has had its quotes, so a second opening quote after an empty quoted field is
  // reported and not accepted.
  bool quoted = false, wasQuoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Two quotes inside a quoted field stand for one, and the extra ++i skips the second. The
      // field "a ""b""" reads as a, space, quote, b, quote: each pair adds one quote and the last
      // single one closes the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == ',') {
      // std::exchange hands over the finished field and leaves an empty one for the next, so
      // nothing carries over between fields.
      record.push_back(std::exchange(field, {}));
      wasQuoted = false;
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      record.push_back(std::exchange(field, {}));
      records.push_back(std::exchange(record, {}));
      wasQuoted = false;
      // Steps over the line feed of the CRLF, which would otherwise be read as an unquoted special
      // character of the next record.
      ++i;
    } else {
      // The failure is recorded but parsing goes on, so the caller still gets its records and the
      // message gives the offset of the stray character.
      EXPECT_FALSE(c == '"' || c == '\n') << "unquoted special character at " << i;
      field += c;
    }
  }
  // Each CRLF empties both `field` and `record`, so anything left over here means that the text
  // stopped in the middle of a record.
  EXPECT_TRUE(field.empty() && record.empty() && !quoted) << "the last record has no CRLF";
  return records;
}

TEST(ToolFlow, TheBarFitsTheTerminalAndTheSummaryFollowsIt) {
  for (int columns : {50, 120}) {
    SCOPED_TRACE(columns);
    ToolHome home;
    std::string library = libraryOfCopies(home, 3);
    TerminalRun run = runOnTerminal(home, {"import", library}, columns);
    ASSERT_EQ(run.exitCode, 0) << run.screen;
    // Erase-line followed by the bar's opening bracket marks each drawing of the bar. The search
    // runs from the end, so the summary is looked for after the last drawing only.
    std::size_t lastBar = run.screen.rfind("\x1b[K[");
    ASSERT_NE(lastBar, std::string::npos) << "no bar drawn: " << run.screen;
    // The last column stays free, since a full line can make a terminal wrap: at 50 columns the
    // widest line may have 49 characters, at 120 it may have 119.
    EXPECT_LE(widestLine(run.screen), static_cast<std::size_t>(columns) - 1) << run.screen;
    // The bar uses the room it has, so the narrow case is not fitted by luck.
    if (columns == 120) {
      EXPECT_GT(widestLine(run.screen), 60u) << run.screen;
    }
    // Three copies of the six sample files make 18. Starting at `lastBar` means that a summary
    // printed before the bar had finished would not be found.
    std::size_t summary = run.screen.find("files: 18", lastBar);
    ASSERT_NE(summary, std::string::npos) << run.screen;
    EXPECT_EQ(run.screen[summary - 1], '\n') << "the summary starts a line of its own";
    // The four spaces are the padding of a per-file line. Keep them in step with the tool's
    // output, or this check passes without testing anything.
    EXPECT_EQ(run.screen.find("imported    "), std::string::npos) << "no per-file lines under the bar";
  }
}

TEST(ToolFlow, DestroyingAsksOnATerminalAndRefusesOffOneWithoutYes) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--no-wait", library}).exitCode, 0);
  std::string track1 = library + "/" + kSampleTrack1, track2 = library + "/" + kSampleTrack2;

  struct Refusal {
    std::vector<std::string> arguments;
  };
  // home.run() gives the tool no terminal, so there is nobody to ask. Both commands would destroy
  // more than one entry and must stop with exit code 2, before anything is deleted.
  for (const Refusal &refusal : {Refusal{{"clear"}}, Refusal{{"delete", track1, track2}}}) {
    ToolRun refused = home.run(refusal.arguments);
    EXPECT_EQ(refused.exitCode, 2) << refused.out;
    EXPECT_NE(refused.err.find("standard input is not a terminal: add --yes"), std::string::npos) << refused.err;
  }
  EXPECT_EQ(storedFiles(home), kSampleFiles) << "nothing was deleted";
  ToolRun one = home.run({"delete", track1});  // a single file needs no question
  ASSERT_EQ(one.exitCode, 0) << one.err;
  // The library is one file short from here on, and the declined `clear` below is measured against
  // that number.
  EXPECT_EQ(storedFiles(home), kSampleFiles - 1);

  // Declining is a valid answer and not an error, so the exit code is 0. The screen must show both
  // the question and what came of it.
  TerminalRun declined = runOnTerminal(home, {"clear"}, 80, "[y/N]", "n\n");
  EXPECT_EQ(declined.exitCode, 0);
  EXPECT_NE(declined.screen.find("Delete every entry of the library"), std::string::npos) << declined.screen;
  EXPECT_NE(declined.screen.find("nothing deleted"), std::string::npos) << declined.screen;
  EXPECT_EQ(storedFiles(home), kSampleFiles - 1);

  TerminalRun accepted = runOnTerminal(home, {"clear"}, 80, "[y/N]", "y\n");
  EXPECT_EQ(accepted.exitCode, 0) << accepted.screen;
  EXPECT_NE(accepted.screen.find("cleared the library"), std::string::npos) << accepted.screen;
  EXPECT_EQ(storedFiles(home), 0);
}

TEST(ToolFlow, AnalyseCompletesALibraryImportedWithoutWaiting) {
  ToolHome home;
  std::string library = libraryOfCopies(home, 4);
  ToolRun imported = home.run({"import", "--no-wait", library});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // count() answers an optional: no value means that the summary has no such line, which differs
  // from a line that says 0. The second `analyse` at the end of this test expects the 0.
  EXPECT_FALSE(imported.count("moods stored").has_value()) << "no wait, no analysis counts";
  EXPECT_NE(imported.err.find("velquin analyse"), std::string::npos) << imported.err;
  // Whatever the workers managed before the process ended is undone, so
  // that all of it is left to the new process.
  ASSERT_EQ(home.run({"sql", "UPDATE Audios SET mood = NULL; UPDATE Images SET color = NULL, composition = NULL;"})
                .exitCode,
            0);
  // The sidecar files go as well as the database rows, because a video whose sidecar is still
  // there could pass for one that already has its chapters.
  for (const auto &entry : fs::recursive_directory_iterator(library))
    if (entry.path().extension() == ".mta") fs::remove(entry.path());
  ASSERT_EQ(home.run({"sql", "DELETE FROM Chapters; DELETE FROM Summaries;"}).exitCode, 0);

  StreamedRun analyse = runStreamed(home, {"analyse", "--jsonl"});
  ASSERT_EQ(analyse.exitCode, 0) << analyse.err;
  ASSERT_FALSE(analyse.lines.empty());
  Clock::time_point lastResult{};
  std::size_t results = 0;
  nlohmann::json summary;
  for (const TimedLine &line : analyse.lines) {
    // With exceptions turned off a malformed line gives a discarded value, which is not an object,
    // so the assertion below can print the line itself.
    nlohmann::json record = nlohmann::json::parse(line.text, nullptr, false);
    ASSERT_TRUE(record.is_object()) << line.text;
    if (record["type"] == "analysis") {
      // Notes when the latest result arrived. Any record of another type lands in `summary`, so
      // the last such record is the one checked after the loop.
      ++results, lastResult = line.at;
      EXPECT_TRUE(record["path"].is_string());
      EXPECT_NE(record["outcome"], "failed") << line.text;
    } else {
      summary = record;
    }
  }
  EXPECT_EQ(results, 4u * 4);  // per copy: two tracks, one photo, one video
  ASSERT_EQ(summary["type"], "summary") << analyse.lines.back().text;
  // Four copies with two tracks, one photo and one video each: 4 x 2 = 8 moods, 4 images and 4
  // videos. Together they are the 16 results counted above.
  EXPECT_EQ(summary["moodsStored"], 8);
  EXPECT_EQ(summary["imagesAnalysed"], 4);
  EXPECT_EQ(summary["videosWithChapters"], 4);
  EXPECT_EQ(summary["analysisFailed"], 0);
  EXPECT_EQ(summary["analysisComplete"], true);
  // Measures from the last result line to the end of the process, so a wait that runs on to some
  // fixed timeout after the work is done would fail here.
  EXPECT_LT(analyse.ended - lastResult, std::chrono::seconds(1)) << "the wait ends with the last result";

  EXPECT_EQ(scalar(home, "SELECT count(*) FROM Audios WHERE mood IS NULL"), "0");
  EXPECT_EQ(scalar(home, "SELECT count(*) FROM Images WHERE color IS NULL OR composition IS NULL"), "0");
  EXPECT_EQ(scalar(home, "SELECT count(DISTINCT video_id) FROM Summaries"), "4");
  // A complete library has nothing more to analyse.
  ToolRun again = home.run({"analyse"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  // Here the line must be present and say 0, because this run did look for work and found none.
  EXPECT_EQ(again.count("moods stored"), 0);
}

TEST(ToolFlow, SigintAndSigtermStopAnImportCleanly) {
  // `expected` follows the shell's convention of 128 plus the signal number: SIGINT is 2 and gives
  // 130, SIGTERM is 15 and gives 143.
  struct Case {
    int number, expected, times;
    const char *batchSize;
    const char *threads;
  };
  // A second Ctrl-C changes nothing: the first one already stops cleanly.
  // A batch as large as the library is stopped inside its command 20; -j 1
  // is the serial path.
  const Case cases[] = {{SIGINT, 130, 1, "5", "4"},
                        {SIGTERM, 143, 1, "5", "4"},
                        {SIGINT, 130, 2, "5", "4"},
                        {SIGINT, 130, 1, "1000", "4"},
                        {SIGINT, 130, 1, "5", "1"}};
  for (auto [number, expected, times, batchSize, threads] : cases) {
    SCOPED_TRACE(::testing::Message() << number << " x" << times << " batch " << batchSize << " -j " << threads);
    ToolHome home;
    std::string library = libraryOfCopies(home, 40);
    RunningTool tool(home, {"import", "--batch-size", batchSize, "-j", threads, library});
    // A whole-library batch names its files only once it returns; the
    // extractors' thumbnails show it at work before.
    const std::string thumbnails = home.path("cache/velquin/thumbnails");
    const bool wholeLibrary = std::string(batchSize) == "1000";
    // The signal has to arrive while files are being imported. Sent earlier it would only test the
    // start of the program, so this waits for the first sign of work that the batch size allows.
    auto working = [&] {
      if (!wholeLibrary) return tool.out().find("imported    ") != std::string::npos;
      std::error_code ignored;
      return fs::is_directory(thumbnails) && !fs::is_empty(thumbnails, ignored);
    };
    ASSERT_TRUE(waitUntil(working, std::chrono::seconds(30)));
    // The clock starts before the first signal, so with two of them the two seconds allowed below
    // cover both.
    Clock::time_point signalled = Clock::now();
    for (int i = 0; i < times; ++i) tool.signal(number);
    std::chrono::milliseconds took{};
    EXPECT_EQ(tool.wait(signalled, took), expected) << tool.err();
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    // SQLite keeps a rollback journal beside the database while a transaction is open. One left
    // behind would mean that the tool ended in the middle of a write.
    EXPECT_FALSE(pathExists(databaseOf(home) + "-journal"));
    EXPECT_EQ(scalar(home, "PRAGMA integrity_check"), "ok");
    // Every file the tool reported imported is stored, and a later run
    // stores the rest.
    long reported = static_cast<long>(occurrences("\n" + tool.out(), "\nimported    "));
    long stored = storedFiles(home);
    // More may be stored than reported, as a batch can be committed before its lines are printed.
    // Fewer would mean that the tool announced a file it then lost.
    EXPECT_GE(stored, reported);
    ToolRun rest = home.run({"import", "--no-wait", library});
    EXPECT_EQ(rest.exitCode, 0) << rest.err;
    // The second run must recognise exactly the files that the stopped run stored. Together with
    // the total below this shows that none was lost, doubled or left half done.
    EXPECT_EQ(rest.count("unchanged"), stored) << rest.out;
    EXPECT_EQ(storedFiles(home), 40 * kSampleFiles);
  }
}

TEST(ToolFlow, UnreadableMediaAndDirectoriesAreNamedAndFailTheRun) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  std::string dangling = library + "/music/ghost.mp3", fifo = library + "/music/pipe.mp3";
  // The target is never created, so the link shows up in the directory listing while opening it
  // would fail.
  fs::create_symlink(home.path("nowhere.mp3"), dangling);
  // Opening a FIFO for reading blocks until somebody writes to it. The tool has to tell by the
  // file's type that this is no media file, or the import would hang here.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  std::string locked = library + "/locked";
  // Root reads directories whatever their permissions say, so the locked directory can only be
  // tested as an ordinary user.
  bool asRoot = ::geteuid() == 0;
  if (!asRoot) {
    writeFile(locked + "/inside.mp3", 4000);
    fs::permissions(locked, fs::perms::none);
  }
  ToolRun run = home.run({"import", "--no-wait", library});
  // The permissions come back before the first check, so that the temporary home can be removed
  // even when an expectation fails.
  if (!asRoot) fs::permissions(locked, fs::perms::owner_all);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("cannot read " + dangling + ": a link to nothing"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot read " + fifo + ": not a regular file"), std::string::npos) << run.err;
  if (!asRoot) {
    EXPECT_NE(run.err.find("cannot read " + locked + ": Permission denied"), std::string::npos) << run.err;
  }
  // The dangling link and the FIFO make two, and the locked directory is the third. The file
  // inside it adds nothing, because its directory can't be listed.
  EXPECT_EQ(run.count("unreadable"), asRoot ? 2 : 3) << run.out;
  EXPECT_EQ(run.count("imported"), kSampleFiles) << "the rest is imported all the same";
}

TEST(ToolFlow, ImportAndSweepSpeakJsonJsonlAndCsv) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  // A comma, quotes and spaces in one name: the CSV writer has to quote the field and double its
  // quotes for parseCsv() to give back the same path.
  std::string odd = library + "/music/a, \"quoted\" song.mp3";
  fs::copy_file(library + "/" + kSampleTrack1, odd);

  ToolRun json = home.run({"import", "--json", library});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
  ASSERT_TRUE(document.is_object()) << json.out;
  ASSERT_EQ(document["files"].size(), static_cast<std::size_t>(kSampleFiles + 1));
  for (const nlohmann::json &file : document["files"]) {
    EXPECT_EQ(file["type"], "file");
    EXPECT_TRUE(file["path"].is_string());
    EXPECT_TRUE(file["kind"].is_string());
    EXPECT_EQ(file["outcome"], "imported") << file.dump();
    // The framework's result must be a JSON number and not a number in quotes, so that scripts can
    // compare it without converting.
    EXPECT_TRUE(file["result"].is_number_integer()) << file.dump();
    EXPECT_FALSE(file.contains("reason")) << "left out when there is none";
  }
  const nlohmann::json &summary = document["summary"];
  for (const char *key : {"files", "imported", "unchanged", "unsupported", "tooSmall", "failed", "unreadable",
                          "moodsStored", "imagesAnalysed", "videosWithChapters", "analysisFailed"})
    EXPECT_TRUE(summary[key].is_number_unsigned()) << key << " in " << summary.dump();
  // The JSON library tells integers from floating-point numbers by how they are written, so the
  // seconds need a decimal point or an exponent even when they come out whole.
  EXPECT_TRUE(summary["seconds"].is_number_float());
  EXPECT_TRUE(summary["analysisComplete"].is_boolean());
  EXPECT_EQ(summary["imported"], kSampleFiles + 1);
  // The sample's two tracks and the oddly named copy of the first one.
  EXPECT_EQ(summary["moodsStored"], 3);

  ToolRun jsonl = home.run({"import", "--jsonl", library});
  ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
  std::istringstream lines(jsonl.out);
  std::vector<nlohmann::json> records;
  for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
  // One record for each sample file, one for the odd copy and one for the summary, which has to
  // come last.
  ASSERT_EQ(records.size(), static_cast<std::size_t>(kSampleFiles + 2));
  EXPECT_EQ(records.front()["outcome"], "unchanged");
  EXPECT_EQ(records.back()["type"], "summary");
  EXPECT_EQ(records.back()["unchanged"], kSampleFiles + 1);

  ToolRun csv = home.run({"import", "--csv", library});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::vector<std::vector<std::string>> rows = parseCsv(csv.out);
  // The header, one row per file and the summary rows together are more than the number of files.
  ASSERT_GT(rows.size(), static_cast<std::size_t>(kSampleFiles + 1));
  EXPECT_EQ(rows[0], (std::vector<std::string>{"type", "path", "kind", "outcome", "result", "reason"}));
  bool oddFound = false;
  for (const auto &row : rows) {
    ASSERT_EQ(row.size(), 6u);
    oddFound = oddFound || row[1] == odd;
    // CSV has no nested summary, so each counter is a row of its own with the counter's name in
    // the `outcome` column and its value in `result`.
    if (row[0] == "summary" && row[3] == "unchanged") {
      EXPECT_EQ(row[4], std::to_string(kSampleFiles + 1));
    }
  }
  EXPECT_TRUE(oddFound) << "a path with a comma and quotes reads back whole";

  fs::remove(odd);
  ToolRun sweep = home.run({"sweep", "--json"});
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  nlohmann::json swept = nlohmann::json::parse(sweep.out, nullptr, false);
  ASSERT_TRUE(swept.is_object()) << sweep.out;
  EXPECT_EQ(swept["summary"]["removedAudioFiles"], 1);
  EXPECT_EQ(swept["summary"]["dryRun"], false);
  EXPECT_TRUE(swept["summary"]["offline"].is_number_unsigned());
  // A framework that names what it removed: the record is there.
  if (swept["summary"]["removed"] != 0) {
    ASSERT_EQ(swept["removed"].size(), 1u);
    EXPECT_EQ(swept["removed"][0]["path"], odd);
  }
}

TEST(ToolFlow, SweepShowsWhatItRemovesAndKeepsOfflineEntries) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a drive needs root";
  ToolHome home;
  std::string library = home.copySampleLibrary();
  // A second tree on a drive (a tmpfs) that is later not mounted.
  std::string mount = home.path("mnt");
  fs::create_directories(mount);
  // An unmounted tmpfs leaves an empty mount point behind, just as an unplugged drive does. That
  // is what the sweep has to tell apart from files that were deleted.
  ASSERT_EQ(::mount("velquin-drive", mount.c_str(), "tmpfs", 0, "size=64m"), 0) << std::strerror(errno);
  fs::copy(sampleLibrary(), mount + "/media", fs::copy_options::recursive);
  ASSERT_EQ(home.run({"import", "--no-wait", library, mount}).exitCode, 0);
  // Asked while every file is still in place, so a framework without the dry run is found out
  // before the test depends on it.
  ToolRun probe = home.run({"sweep", "--dry-run"});
  if (probe.err.find("has no sweep dry run") != std::string::npos)
    GTEST_SKIP() << "this framework has no sweep dry run yet";

  std::string track = library + "/" + kSampleTrack1;
  // One track is deleted from a folder that is still there, while the whole second tree vanishes
  // with its drive. The sweep must call the first one removed and the second one offline.
  fs::remove(track);
  ASSERT_EQ(::umount2(mount.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  // Counts database rows, not files on disk, so this is still twice the sample although more than
  // half of the files are out of reach.
  long before = storedFiles(home);
  ToolRun dry = home.run({"sweep", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  // The closing line feed makes the whole path match, not just the beginning of a longer one.
  EXPECT_NE(dry.out.find("would remove " + track + "\n"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("offline " + mount + "/media/" + kSampleTrack2 + "\n"), std::string::npos) << dry.out;
  EXPECT_EQ(storedFiles(home), before) << "a dry run removes nothing";

  ToolRun sweep = home.run({"sweep"});
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  EXPECT_NE(sweep.out.find("removed " + track + "\n"), std::string::npos) << sweep.out;
  EXPECT_GT(sweep.count("kept offline").value_or(0), 0) << sweep.out;
  EXPECT_NE(sweep.err.find("--drop-offline"), std::string::npos) << sweep.err;
  // Only the deleted track goes. The offline entries stay, and the message has to name the option
  // that would drop them.
  EXPECT_EQ(storedFiles(home), before - 1);

  // The offline half of the library is more than a quarter of it: the
  // sweep that would drop it stops and lists it, until --force.
  ToolRun stopped = home.run({"sweep", "--drop-offline"});
  // Six of the eleven remaining entries are offline. The refusal is an exit code of 1 with the
  // list on standard error, and the stored count stays as it was.
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_NE(stopped.err.find("would remove " + mount + "/media/" + kSampleTrack2 + "\n"), std::string::npos)
      << stopped.err;
  EXPECT_NE(stopped.err.find("--force"), std::string::npos) << stopped.err;
  EXPECT_EQ(storedFiles(home), before - 1);
  ToolRun dropped = home.run({"sweep", "--drop-offline", "--force"});
  ASSERT_EQ(dropped.exitCode, 0) << dropped.err;
  // What remains is the first tree without its deleted track, 6 - 1 = 5 files.
  EXPECT_EQ(storedFiles(home), kSampleFiles - 1);
}

TEST(ToolFlow, ASweepThatWouldEmptyTheLibraryStopsUntilForced) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  ASSERT_EQ(home.run({"import", "--no-wait", library}).exitCode, 0);
  // Every media file gone, each folder still there with something in it.
  std::vector<fs::path> media;
  // The paths are collected first and deleted afterwards, because removing and adding files during
  // the walk would change what the iterator meets.
  for (const auto &entry : fs::recursive_directory_iterator(library))
    if (entry.is_regular_file()) media.push_back(entry.path());
  for (const fs::path &file : media) {
    fs::remove(file);
    // Files of one folder write the same folder.nfo again, which does no harm: it only has to
    // exist, so that no folder is left empty like the mount point of a missing drive.
    std::ofstream(file.parent_path() / "folder.nfo") << "kept\n";
  }
  ToolRun stopped = home.run({"sweep"});
  EXPECT_EQ(stopped.exitCode, 1);
  EXPECT_NE(stopped.err.find("nothing removed"), std::string::npos) << stopped.err;
  EXPECT_NE(stopped.err.find("would remove " + library + "/" + kSampleTrack1 + "\n"), std::string::npos) << stopped.err;
  // The stopped sweep is all or nothing: it lists what it would remove, but not a single entry is
  // gone.
  EXPECT_EQ(storedFiles(home), kSampleFiles);
  ToolRun forced = home.run({"sweep", "--force"});
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(storedFiles(home), 0);
}

TEST(ToolFlow, QuarantineIsListedAndLifted) {
  ToolHome home;
  ToolRun listed = home.run({"quarantine"});
  // The skip has to come before the exit code is checked, since a framework without this feature
  // need not answer with 0.
  if (listed.err.find("keeps no quarantine") != std::string::npos)
    GTEST_SKIP() << "this framework keeps no quarantine yet";
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "no quarantined files\n");
  ToolRun json = home.run({"quarantine", "--json"});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  // An empty list must still be a JSON array, so that a script can loop over it without a special
  // case.
  EXPECT_EQ(nlohmann::json::parse(json.out), nlohmann::json::array());
  ToolRun retried = home.run({"quarantine", "--retry"});
  // Lifting a quarantine that holds nothing is a success and not an error.
  EXPECT_EQ(retried.exitCode, 0) << retried.err;
}

// A small file system of its own, mounted for the test and removed after.
class SmallDisk {
 public:
  SmallDisk(const std::string &dir, const std::string &size) : dir_(dir) {
    fs::create_directories(dir);
    // A failed mount, for want of privileges for instance, is not an error here. It is remembered,
    // and the test asks mounted() and skips.
    mounted_ = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
  }
  ~SmallDisk() {
    // Without a mount there is nothing to undo. MNT_DETACH takes the file system out of the tree
    // at once, even if something still has a file open on it.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool grow(const std::string &size) {
    // Remounting changes the size limit and keeps the contents, so the half-filled database
    // survives and the second import can go on from it.
    return ::mount("tmpfs", dir_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
  }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Whether the framework answers why a statement failed, as the one that
// reports failed commits does.
bool frameworkTellsSqliteReasons() {
  // Starts the framework inside the test process, apart from the tool under test, just to put one
  // question to it.
  TestLibrary probe;
  if (probe.init(nullptr) != 0) return false;
  ResultCode answer = VelquinAPI(18, nullptr);
  // Shuts the framework down before judging the answer, so that it is closed whichever way the
  // answer turns out.
  VelquinTerminate();
  // Any answer but this one counts as yes, even another error code, because it shows that the
  // request was understood.
  return answer != VELQUIN_NOT_INITIALISED;
}

TEST(ToolFlow, AFullDiskFailsWhatWasNotStoredAndALaterRunStoresIt) {
  ToolHome home;
  // Declared after `home`, so it is destroyed first: the file system is unmounted before the
  // temporary directory around it is removed.
  SmallDisk disk(home.path("small"), "300k");  // room for the schema and a few files
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
  if (!frameworkTellsSqliteReasons()) GTEST_SKIP() << "this framework does not report failed commits yet";
  std::string library = libraryOfCopies(home, 10);
  std::string config = home.path("small.conf");
  // The database and the thumbnails share the small disk, so both use up its 300 KiB, while the
  // media files stay outside.
  writeText(config, "DB_PATH=" + home.path("small/lib.db") + "\nTHUMBNAIL_PATH=" + home.path("small/thumbs") + "\n");

  ASSERT_EQ(home.run({"--config", config, "init"}).exitCode, 0);
  ToolRun full = home.run({"--config", config, "import", "--no-wait", library});
  EXPECT_EQ(full.exitCode, 1) << full.out << full.err;
  ASSERT_GT(full.count("failed").value_or(0), 0) << full.out;
  EXPECT_NE(full.err.find("the disk is full"), std::string::npos) << full.err;
  // Goes through the tool with the same configuration, because storedFiles() looks at the default
  // database and not at the one on the small disk. The tool gives the count as a JSON string,
  // hence the conversion, and -1 stands for an answer that could not be read.
  auto storedIn = [&] {
    ToolRun counted = home.run({"--config", config, "sql", "--json",
                                "SELECT (SELECT count(*) FROM AudioExtraInfo) + (SELECT count(*) FROM VideoExtraInfo)"
                                " + (SELECT count(*) FROM ImageExtraInfo) + (SELECT count(*) FROM Texts) AS n"});
    nlohmann::json rows = nlohmann::json::parse(counted.out, nullptr, false);
    return rows.is_array() && !rows.empty() ? std::stol(rows[0]["n"].get<std::string>()) : -1L;
  };
  long stored = storedIn();
  // A file counted as imported whose commit then failed for lack of space would make the two
  // numbers differ.
  EXPECT_EQ(stored, full.count("imported").value_or(-1)) << "imported means stored";

  ASSERT_TRUE(disk.grow("64m"));
  ToolRun later = home.run({"--config", config, "import", "--no-wait", library});
  EXPECT_EQ(later.exitCode, 0) << later.err;
  // Had a failed file left a trace in the database, it would be skipped here and never stored. Of
  // the 60 files, those stored the first time are unchanged and all the others must be imported
  // now.
  EXPECT_EQ(later.count("unchanged"), stored) << "the failed files are not taken for unchanged";
  EXPECT_EQ(later.count("imported"), 10 * kSampleFiles - stored);
  EXPECT_EQ(storedIn(), 10 * kSampleFiles);
}

// Another process holding the library's write lock makes an import wait its
// turn, and say so, instead of failing its files; two imports started
// together on one library both finish and store every file once.
TEST(ToolFlow, ImportsWaitForAnotherProcessAndShareALibrary) {
  ToolHome home;
  std::string library = libraryOfCopies(home, 4);
  ASSERT_EQ(home.run({"stats"}).exitCode, 0);  // the library and its database exist

  sqlite3 *holder = nullptr;
  // Opened without SQLITE_OPEN_CREATE, so this fails if `stats` has not made the database, and no
  // empty one takes its place.
  ASSERT_EQ(sqlite3_open_v2(databaseOf(home).c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_busy_timeout(holder, 30000);  // its COMMIT waits out the tool's readers, as another process's would
  // BEGIN IMMEDIATE takes the write lock at once, without a write. A plain BEGIN would take it
  // only at the first write, and the import would have nothing to wait for.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
  // The lock is held for a while (longer than the second after which the
  // tool speaks), then given back.
  std::thread release([holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    sqlite3_exec(holder, "COMMIT;", nullptr, nullptr, nullptr);
  });
  ToolRun waited = home.run({"import", "--no-wait", library + "/copy0"});
  // The thread uses `holder`, so it has to be finished before the connection is closed.
  release.join();
  sqlite3_close(holder);
  EXPECT_EQ(waited.exitCode, 0) << waited.err;
  // Exactly one notice for the whole wait, although the lock is held well past the moment when the
  // tool first speaks.
  EXPECT_EQ(occurrences(waited.err, "waiting for another process"), 1u) << waited.err;
  EXPECT_EQ(waited.count("imported"), kSampleFiles) << waited.out;

  // Both runs cover copy1 to copy3, in opposite orders of their arguments.
  auto first = std::async(std::launch::async, [&] {
    return home.run({"import", "--no-wait", "--batch-size", "2", library + "/copy1", library + "/copy2", library + "/copy3"});
  });
  auto second = std::async(std::launch::async, [&] {
    return home.run({"import", "--no-wait", "--batch-size", "2", library + "/copy3", library + "/copy2", library + "/copy1"});
  });
  ToolRun one = first.get();
  ToolRun two = second.get();
  EXPECT_EQ(one.exitCode, 0) << one.err;
  EXPECT_EQ(two.exitCode, 0) << two.err;
  // A lock held by the other run must lead to waiting and not to failed files, so neither run may
  // count any failure.
  EXPECT_EQ(one.count("failed").value_or(0) + two.count("failed").value_or(0), 0) << one.out << two.out;
  // Every file is imported by one run. A video may be imported by both:
  // a stored video without its chapter sidecar is imported again (for the
  // chapters), and the run that stored it may not have written the sidecar
  // yet when the other run reaches it.
  long videos = 0, others = 0;
  // The line feed between the two outputs keeps the last line of one from running into the first
  // line of the other.
  std::istringstream lines(one.out + "\n" + two.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("imported    ")) continue;
    ++(line.ends_with(".mp4") ? videos : others);
  }
  // Each copy has one video and five other files, so three copies give 3 x 5 = 15 lines, no matter
  // which run imported which file.
  EXPECT_EQ(others, 3 * (kSampleFiles - 1)) << one.out << two.out;
  // Three videos, each reported by one run or by both, give between three and six lines.
  EXPECT_GE(videos, 3) << one.out << two.out;
  EXPECT_LE(videos, 6) << one.out << two.out;
  // Even a video imported twice has one entry: 4 x 6 = 24 files, counting copy0 from the first
  // part.
  EXPECT_EQ(storedFiles(home), 4 * kSampleFiles);
  EXPECT_EQ(scalar(home, "SELECT count(*) FROM (SELECT filePath FROM AudioExtraInfo GROUP BY filePath HAVING count(*) > 1)"),
            "0");
  EXPECT_EQ(scalar(home, "PRAGMA integrity_check;"), "ok");
}

TEST(ToolFlowCli, VersionUnknownCommandsQuietAndTheThumbnailDirectory) {
  ToolHome home;
  std::string library = home.copySampleLibrary();
  // `out` and `err` are pieces that must occur in the two streams, and `notInErr` is one that must
  // not. A case leaves empty what it has no demand on.
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out, err, notInErr;
  };
  const Case cases[] = {
      {{"--version"}, 0, "velquin 0.", "", ""},
      {{"improt", library}, 2, "", "unknown command 'improt'; did you mean 'import'?", ""},
      {{"--log", "-", "swep"}, 2, "", "unknown command 'swep'; did you mean 'sweep'?", ""},
      {{"frobnicate"}, 2, "", "unknown command 'frobnicate'\n", "did you mean"},
      // The hidden generator of the manual is never offered.
      {{"generate-doc"}, 2, "", "unknown command 'generate-doc'\n", "did you mean"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    ToolRun run = home.run(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    // An empty text is found at the start of any string, so a case that forbids nothing has to
    // skip this check or it would fail.
    if (!c.notInErr.empty()) {
      EXPECT_EQ(run.err.find(c.notInErr), std::string::npos) << run.err;
    }
  }

  ToolRun quiet = home.run({"-q", "import", "--no-wait", library});
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  // Quiet drops the per-file lines only. The summary must still be there, as the count below is
  // read from it.
  EXPECT_EQ(quiet.out.find("imported    "), std::string::npos) << quiet.out;
  EXPECT_EQ(quiet.count("imported"), kSampleFiles);

  // None of the three levels exists yet, so `init` has to create the parent directories as well as
  // the last one.
  std::string thumbnails = home.path("not/yet/thumbs");
  writeText(home.path("own.conf"), "DB_PATH=" + home.path("own.db") + "\nTHUMBNAIL_PATH=" + thumbnails + "\n");
  ToolRun created = home.run({"--config", home.path("own.conf"), "init"});
  EXPECT_EQ(created.exitCode, 0) << created.err;
  EXPECT_EQ(created.err.find("thumbnail"), std::string::npos) << "no warning about a directory it can make: "
                                                               << created.err;
  EXPECT_TRUE(fs::is_directory(thumbnails));
}

}  // namespace
}  // namespace velquin::testing
