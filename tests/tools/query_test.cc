// `velquin ls` against a library whose rows are laid over the schema: which
// items each query selects, the orders of typed sorts, format strings with
// missing fields, albums with their tracks, and the refusals of bad queries.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include "query_library.h"

namespace velquin::testing {
namespace {

using Names = std::vector<std::string>;

// Runs the built tool on the rows that QueryLibrary lays down and checks what it prints, so
// parsing, SQL, sorting and layout are tested together. Each test builds its own library, so
// nothing carries over from one to the next. Lists of names go through expectCases, other output
// through library.run, and onTerminal starts the tool on a pseudo-terminal, because the table's
// width depends on where the output goes. Refusals are told apart by exit code and by a piece of
// the message.
const Names kAll{"notes.txt",  "01 Low Water.mp3", "02 Lantern.mp3", "carrier.flac",
                 "morning.ogg", "dunes.png",        "harbour.jpg",    "walkthrough.mp4"};

// The words go to ls unchanged, so a case can hold options such as -s beside its query terms.
struct Case {
  std::vector<std::string> words;
  Names expected;  // in the order printed
};

// Whole vectors are compared, so a missing item, an extra one or a wrong order each fail the case.
void expectCases(const QueryLibrary &library, const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &word : c.words) shown += word + " ";
    SCOPED_TRACE("ls " + shown);
    EXPECT_EQ(library.names(c.words), c.expected);
  }
}

TEST(ToolQuery, EachQuerySelectsItsItems) {
  QueryLibrary library;
  // No words at all must list the eight items of kAll, and the other results here keep its order.
  // A lone duration is one second wide: 3:05 covers 185 up to 186 seconds and finds the track of
  // 185000 ms. The range 90..200 also takes in the one of 96502 ms. Contains ignores letter case,
  // as artist:TIDE shows, but := does not, so title:=lantern finds nothing. The word harbour also
  // finds two songs, through their album's name.
  expectCases(library, {
      {{}, kAll},
      {{"kind:image"}, {"dunes.png", "harbour.jpg"}},
      {{"artist:TIDE"}, {"01 Low Water.mp3", "02 Lantern.mp3"}},
      {{"albumartist:velvet"}, {"01 Low Water.mp3", "02 Lantern.mp3"}},
      {{"year:1990..1999"}, {"carrier.flac"}},
      {{"year:2019"}, {"01 Low Water.mp3", "02 Lantern.mp3"}},
      {{"year:..2000"}, {"carrier.flac"}},
      {{"mood:5"}, {"02 Lantern.mp3"}},
      {{"track:2"}, {"02 Lantern.mp3"}},
      {{"color:7"}, {"dunes.png"}},
      {{"colour:9"}, {"harbour.jpg"}},
      // Free text: titles, artists, albums and file names.
      {{"lantern"}, {"02 Lantern.mp3"}},
      {{"harbour"}, {"01 Low Water.mp3", "02 Lantern.mp3", "harbour.jpg"}},
      {{"album:signal", "artist:engines"}, {"carrier.flac"}},
      {{"album:signal", "artist:tide"}, {}},
      // Negation keeps the items that lack the field.
      {{"kind:audio", "^mood:5"}, {"01 Low Water.mp3", "carrier.flac", "morning.ogg"}},
      {{"mood:1", ",", "mood:3"}, {"01 Low Water.mp3", "carrier.flac"}},
      // Durations are seconds or m:ss; one second wide when given alone.
      {{"length:3:05"}, {"morning.ogg"}},
      {{"length:90..200"}, {"02 Lantern.mp3", "morning.ogg"}},
      // Dates of any precision, EXIF's colons included.
      {{"date:2023-05"}, {"harbour.jpg"}},
      {{"date:2023-01-09"}, {"dunes.png"}},
      {{"date:2019"}, {"01 Low Water.mp3", "02 Lantern.mp3"}},
      {{"modified:2024-01-02"}, {"dunes.png", "harbour.jpg"}},
      {{"size:1000..20000"}, {"01 Low Water.mp3", "02 Lantern.mp3", "dunes.png"}},
      {{"genre:ambient"}, {"01 Low Water.mp3", "02 Lantern.mp3"}},
      {{"format:image/"}, {"dunes.png", "harbour.jpg"}},
      {{"title:=Lantern"}, {"02 Lantern.mp3"}},
      {{"title:=lantern"}, {}},
      // LIKE's wildcards in a value are plain characters.
      {{"title:w%r"}, {}},
      {{"title:w_ter"}, {}},
      {{"x' OR 1=1 --"}, {}},
      {{"comment:"}, {"notes.txt", "01 Low Water.mp3", "02 Lantern.mp3", "carrier.flac", "morning.ogg", "dunes.png",
                      "walkthrough.mp4"}},
  });
}

TEST(ToolQuery, SortsCompareNumbersAsNumbersAndDatesAsDates) {
  QueryLibrary library;
  // The first -s is the main key and later ones break ties. In the last case Lantern and Low Water
  // share 2019, so the title orders them, carrier.flac follows with 1995, and morning.ogg comes
  // last because it has no year, even though the years run downwards.
  expectCases(library, {
      // As text, 185000 < 940 < 96502 < 97.
      {{"kind:audio", "-s", "length"}, {"01 Low Water.mp3", "carrier.flac", "02 Lantern.mp3", "morning.ogg"}},
      {{"kind:audio", "-s", "length-"}, {"morning.ogg", "02 Lantern.mp3", "carrier.flac", "01 Low Water.mp3"}},
      {{"-s", "size"}, {"notes.txt", "carrier.flac", "01 Low Water.mp3", "dunes.png", "02 Lantern.mp3",
                        "walkthrough.mp4", "harbour.jpg", "morning.ogg"}},
      // As text, "2023-05-01" sorts before "2023:01:09".
      {{"-s", "date", "date:1990..2030"},
       {"carrier.flac", "01 Low Water.mp3", "02 Lantern.mp3", "dunes.png", "harbour.jpg"}},
      // Items without the field come last either way.
      {{"-s", "mood-", "kind:audio"}, {"02 Lantern.mp3", "carrier.flac", "01 Low Water.mp3", "morning.ogg"}},
      {{"-s", "mood", "kind:audio"}, {"01 Low Water.mp3", "carrier.flac", "02 Lantern.mp3", "morning.ogg"}},
      {{"-s", "year-", "-s", "title", "kind:audio"},
       {"02 Lantern.mp3", "01 Low Water.mp3", "carrier.flac", "morning.ogg"}},
  });
}

TEST(ToolQuery, FormatStringsFillMissingFieldsWithNothingOrTheirDefault) {
  QueryLibrary library;
  struct FormatCase {
    std::vector<std::string> arguments;
    std::string out;
  };
  // Braces end a field name where a letter follows: ${artist}s prints The Quiet Engines and then a
  // literal s. $$ prints one dollar sign. The length of 96502 ms is rounded to 97 seconds and
  // shown as 1:37. A missing field leaves nothing between its separators unless a default follows
  // :-.
  const FormatCase cases[] = {
      {{"-f", "$title (${year:-unknown})", "kind:audio", "-s", "title"},
       "Carrier (1995)\nLantern (2019)\nLow Water (2019)\nMorning Road (unknown)\n"},
      {{"-f", "$album|$track|$mood|$$", "morning"}, "|||$\n"},
      {{"-f", "${length} ${size}B", "lantern"}, "1:37 20000B\n"},
      {{"-f", "$album: ${artist}s, $trackcount", "-a", "year:2021"}, "Signal Path: The Quiet Enginess, 1\n"},
  };
  for (const FormatCase &c : cases) {
    std::vector<std::string> arguments{"ls"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Each case starts with -f, so index 1 is its format string.
    SCOPED_TRACE(c.arguments[1]);
    ToolRun run = library.run(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // ls -a prints the album's tracks below its line.
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
  }
}

TEST(ToolQuery, BadQueriesAreRefusedWithTheirCause) {
  QueryLibrary library;
  struct Refusal {
    std::vector<std::string> arguments;
    std::string message;
  };
  // The commas fail by position: one at either end leaves an alternative without terms, and one
  // inside a longer word is not taken as a separator. The show cases are well formed but
  // ambiguous, and they are refused with the same exit code as a malformed query.
  const Refusal cases[] = {
      {{"ls", "nosuch:x"}, "there is no field 'nosuch'"},
      {{"ls", "year:abc"}, "year needs a whole number"},
      {{"ls", "length:soon"}, "length needs a number of seconds"},
      {{"ls", "date:2023-13"}, "date needs a date"},
      {{"ls", "year:.."}, "a range needs at least one end"},
      {{"ls", "a", ","}, "a ',' needs a term on each side"},
      {{"ls", ",", "a"}, "a ',' needs a term on each side"},
      {{"ls", "lantern", "OR", "tide"}, "a lone ',' separates alternatives"},
      {{"ls", "lantern , tide"}, "give ',' as a word of its own"},
      {{"ls", "kind:foo"}, "there is no kind 'foo'; kinds: audio, video, image, text"},
      {{"ls", "^kind:images"}, "there is no kind 'images'"},
      {{"ls", "-s", "loudness"}, "cannot sort on 'loudness'"},
      {{"ls", "-f", "$nosuch"}, "there is no field 'nosuch'"},
      {{"ls", "-f", "${title"}, "without its '}'"},
      {{"ls", "-a", "mood:5"}, "there is no field 'mood' for albums"},
      {{"ls", "--json", "--csv"}, "excludes"},
      {{"show", "aud-l"}, "starts several ids"},
      {{"show", "artist:tide"}, "2 items match 'artist:tide'"},
  };
  for (const Refusal &c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    ToolRun run = library.run(c.arguments);
    EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A word that could be an id but matches nothing exits with 1, not 2, so a script can tell an
  // absent item from a bad query.
  ToolRun missing = library.run({"show", "zzz"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("not in the library"), std::string::npos) << missing.err;
}

TEST(ToolQuery, AlbumsComeWithTheirTracksInTrackOrder) {
  QueryLibrary library;
  ToolRun run = library.run({"ls", "-a", "--json"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  nlohmann::json albums = nlohmann::json::parse(run.out);
  ASSERT_EQ(albums.size(), 2u) << run.out;
  // By artist: The Quiet Engines before Velvet Tide.
  EXPECT_EQ(albums[0]["album"], "Signal Path");
  EXPECT_EQ(albums[1]["album"], "Harbour Lights");
  EXPECT_EQ(albums[1]["tracks"].size(), 2u);
  EXPECT_EQ(albums[1]["tracks"][0]["title"], "Low Water");
  EXPECT_EQ(albums[1]["tracks"][1]["title"], "Lantern");
  EXPECT_EQ(albums[1]["tracks"][1]["track"], 2);
  // The album's length is the sum of its tracks in seconds: 97 ms and 96502 ms make 96.599. Its
  // size is likewise a sum, 1000 and 20000 bytes.
  EXPECT_DOUBLE_EQ(albums[1]["length"].get<double>(), 96.599);
  EXPECT_EQ(albums[1]["size"], 21000);

  ToolRun one = library.run({"albums", "--jsonl", "artist:tide"});
  ASSERT_EQ(one.exitCode, 0) << one.err;
  // With --jsonl each album takes one line, so counting newlines counts albums. A single line is
  // also what lets the whole output be parsed as one JSON value below.
  EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 1) << one.out;
  EXPECT_EQ(nlohmann::json::parse(one.out)["id"], "alb-harbour");
  EXPECT_FALSE(nlohmann::json::parse(one.out).contains("tracks")) << "albums lists no tracks";

  ToolRun human = library.run({"ls", "-a", "artist:tide"});
  ASSERT_EQ(human.exitCode, 0) << human.err;
  // rfind with position 0 can only match at the very start, so this is a test for a prefix. The
  // total of 96.599 seconds is rounded to 1:37, and the id is shortened to a prefix that show
  // accepts.
  EXPECT_EQ(human.out.rfind("Velvet Tide - Harbour Lights (2019)  [alb-h]  2 tracks, 1:37\n", 0), 0u) << human.out;
  EXPECT_LT(human.out.find("Low Water"), human.out.find("Lantern")) << human.out;
}

TEST(ToolQuery, ShowFindsAnIdPrefixHidesEmptyFieldsAndExplainsCodes) {
  QueryLibrary library;
  ToolRun byQuery = library.run({"show", "title:=Carrier"});
  ASSERT_EQ(byQuery.exitCode, 0) << byQuery.err;
  EXPECT_EQ(byQuery.out.rfind("/lib/music/carrier.flac (audio)\n", 0), 0u) << byQuery.out;

  ToolRun album = library.run({"show", "alb-h"});
  ASSERT_EQ(album.exitCode, 0) << album.err;
  EXPECT_NE(album.out.find("Harbour Lights"), std::string::npos) << album.out;

  // aud-lan is long enough to name one item, where the shorter aud-l is refused as ambiguous.
  ToolRun lantern = library.run({"show", "aud-lan"});
  ASSERT_EQ(lantern.exitCode, 0) << lantern.err;
  EXPECT_EQ(lantern.out.rfind("/lib/music/02 Lantern.mp3 (audio)\n", 0), 0u) << lantern.out;
  EXPECT_NE(lantern.out.find("  mood        5 (energetic)\n"), std::string::npos) << lantern.out;
  EXPECT_EQ(lantern.out.find("lyrics"), std::string::npos) << "an empty field is hidden";
  // Shows that the field exists for this item, so its absence above comes from hiding empty fields
  // and not from an unknown name.
  EXPECT_NE(library.run({"show", "--all", "aud-lan"}).out.find("lyrics"), std::string::npos);

  ToolRun photo = library.run({"show", "img-harbour"});
  ASSERT_EQ(photo.exitCode, 0) << photo.err;
  EXPECT_NE(photo.out.find("9 (blue)"), std::string::npos) << photo.out;
  // The parenthesis is left open, so only the start of the explanation is pinned and its remaining
  // words may change.
  EXPECT_NE(photo.out.find("5 (horizon"), std::string::npos) << photo.out;
}

TEST(ToolQuery, TheTableFitsTheTerminalAndCutsLongValues) {
  QueryLibrary library;
  for (int columns : {40, 60, 120}) {
    SCOPED_TRACE(columns);
    ToolRun run = library.run({"ls"}, columns);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    bool cut = false;
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      std::size_t width = 0;
      // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are
      // skipped, so the three bytes of the ellipsis count as 1. Each character is taken as one
      // column wide.
      for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(width, static_cast<std::size_t>(columns)) << line;
      cut = cut || line.find("\u2026") != std::string::npos;
    }
    EXPECT_EQ(count, 9) << "a header and one line per item, the two-line title on one";
    // Ties cutting to need: at 40 and 60 columns some value must be cut, while at 120 everything
    // fits and an ellipsis would mean that space was wasted.
    EXPECT_EQ(cut, columns < 120) << run.out;
  }
}

// The tool's output on a pseudo-terminal of `columns` columns, with no
// COLUMNS in its environment.
std::string onTerminal(const QueryLibrary &library, unsigned short columns, const std::vector<std::string> &arguments) {
  // The size is handed to forkpty, so the terminal has its width before the tool starts and can
  // ask for it.
  struct winsize size {};
  size.ws_row = 40;
  size.ws_col = columns;
  std::string binary = toolBinary();
  // execve passes on exactly this list and nothing of the test's own environment, so a COLUMNS set
  // where the tests run cannot reach the tool.
  std::vector<std::string> environment = library.home().environment();
  environment.push_back("PATH=/usr/bin:/bin");
  // argv holds bare pointers into binary and words, so both must stay alive and unchanged until
  // execve. The arguments are copied because execve takes pointers to non-const char, which a
  // const vector cannot give.
  std::vector<char *> argv{binary.data()};
  std::vector<std::string> words = arguments;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Built before the fork, like argv, so the child has nothing to allocate and goes straight to
  // chdir and execve.
  std::vector<char *> envp;
  for (std::string &entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int terminal = -1;
  pid_t child = ::forkpty(&terminal, nullptr, nullptr, &size);
  // The child must not return into the test. It leaves by _exit, which runs no exit handlers and
  // flushes no stdio buffers copied from the parent. 126 means the directory could not be entered,
  // 127 that the tool could not be started.
  if (child == 0) {
    if (::chdir(library.home().root().c_str()) != 0) ::_exit(126);
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  std::string screen;
  // Without a child there is nothing to read or wait for. The empty screen then fails the caller's
  // line count.
  if (child < 0) return screen;
  char buffer[4096];
  // Reading comes before waitpid because a terminal buffers only a limited amount: a tool with
  // more to print would block on its write and never exit if the parent waited first.
  for (;;) {
    struct pollfd ready {terminal, POLLIN, 0};
    if (::poll(&ready, 1, 20000) <= 0) break;  // bounded: the tool ends in well under a second
    ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the tool has exited
    screen.append(buffer, static_cast<std::size_t>(got));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  // WIFEXITED comes first because WEXITSTATUS has a meaning only for a process that exited by
  // itself, not for one ended by a signal.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  return screen;
}

TEST(ToolQuery, PipedTheTableKeepsItsFullWidth) {
  QueryLibrary library;
  // Neither a terminal nor COLUMNS: nothing is cut, whatever the length.
  ToolRun run = library.run({"ls", "-s", "path"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("\u2026"), std::string::npos) << run.out;
  std::size_t widest = 0;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) widest = std::max(widest, line.size());
  // A line longer than 80 bytes shows that the tool does not fall back to the customary 80 columns
  // when it finds no width.
  EXPECT_GT(widest, 80u) << run.out;
  // And kind: with its own letter case still finds the kind.
  EXPECT_EQ(library.names({"kind:Audio"}), library.names({"kind:audio"}));
}

TEST(ToolQuery, OnATerminalTheTableFitsItsWidth) {
  QueryLibrary library;
  // 50 columns are too few for the table and 120 are enough, so both outcomes of the final check
  // are met.
  for (unsigned short columns : {50, 120}) {
    SCOPED_TRACE(columns);
    std::string screen = onTerminal(library, columns, {"ls"});
    std::size_t lines = 0;
    // The terminal turns each newline into a carriage return and a newline, so lines are split at
    // that pair and the next start skips both bytes. Text after the last pair is not counted as a
    // line.
    for (std::size_t start = 0, end; (end = screen.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
      std::string line = screen.substr(start, end - start);
      std::size_t width = 0;
      for (char c : line) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
      EXPECT_LE(width, columns) << line;
    }
    // A header and eight items, so no row was wrapped or dropped to fit the width.
    EXPECT_EQ(lines, 9u) << screen;
    EXPECT_EQ(screen.find("\u2026") != std::string::npos, columns == 50) << screen;
  }
}

}  // namespace
}  // namespace velquin::testing
