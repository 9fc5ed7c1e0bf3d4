// Shared by the fault tests: a library of real media (links to the corpus,
// read in place), what a file's stored rows look like, and a host process.
#ifndef VELQUIN_TESTS_FAULTS_FAULT_LIBRARY_H
#define VELQUIN_TESTS_FAULTS_FAULT_LIBRARY_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "test_library.h"

namespace velquin::testing {

// Links `copies` rounds of a few corpus audio files, images and documents
// into `directory` under distinct names; empty when the corpus is absent.
std::vector<std::string> linkCorpusMedia(const std::string &directory, int copies = 1);

// Per file: a text naming how many rows each of its tables holds for it,
// "" when nothing of it is stored. Read on a fresh read-write connection (a
// hot journal left by a killed process is rolled back by it).
std::map<std::string, std::string> storedSignatures(const std::string &dbPath, const std::vector<std::string> &paths);
std::string integrityOf(const std::string &dbPath);

// Writes a configuration naming this database and thumbnail directory.
void writeConfig(const std::string &configPath, const std::string &dbPath, const std::string &thumbnailDir);

// The import host program (tests/faults/host), started with its output on a
// pipe.
struct HostProcess {
  pid_t pid = -1;
  int output = -1;  // read end
};
HostProcess startHost(const std::string &configPath, int batch, const std::vector<std::string> &paths);
// Reads the rest of the host's output and waits for it; answers its exit
// status (-signal when killed by one).
int finishHost(HostProcess &host, std::string &output);

// The lines "file <i> <code>" and "commit <code> <reason>" of a host's output.
struct HostAnswers {
  std::map<int, int> files;
  std::vector<std::pair<int, int>> commits;  // (file count so far, code)
  std::vector<int> reasons;
  bool done = false;
  bool waited = false;
};
HostAnswers parseHostOutput(const std::string &output);

}  // namespace velquin::testing

#endif  // VELQUIN_TESTS_FAULTS_FAULT_LIBRARY_H
