// A library of a chosen size, made fast: the schema from one start of the
// framework, then every row in one transaction through prepared statements
// on a connection of its own, and an empty file for every track (the sweep
// opens each stored path). Made once under its directory and reused.
#ifndef VELQUIN_BENCH_SCALE_GENERATED_LIBRARY_H
#define VELQUIN_BENCH_SCALE_GENERATED_LIBRARY_H

#include <filesystem>
#include <string>

namespace velquin::bench {

inline constexpr int kTracksPerAlbum = 10;

class GeneratedLibrary {
 public:
  // `root`/<entries>/ holds base.db, the track files and a marker that the
  // library is complete; a missing or incomplete one is made anew.
  GeneratedLibrary(const std::filesystem::path &root, int entries);

  int entries() const { return entries_; }
  int albums() const { return entries_ / kTracksPerAlbum; }
  const std::filesystem::path &baseDatabase() const { return baseDatabase_; }
  // The file of track `track` (0-based, below entries()) and the id of
  // album `album` (below albums()).
  std::string trackPath(int track) const;
  static std::string albumId(int album);

 private:
  void make() const;
  void writeRows() const;
  void writeFiles() const;

  std::filesystem::path directory_;
  std::filesystem::path baseDatabase_;
  int entries_;
};

// A version 4 UUID text made from a number: the ids look and sort like the
// random ones of a library made before the extractors' ids were time-ordered
// (the worst case for the imports), and the same number always gives the
// same id.
std::string uuidOf(uint64_t seed);

}  // namespace velquin::bench

#endif  // VELQUIN_BENCH_SCALE_GENERATED_LIBRARY_H
