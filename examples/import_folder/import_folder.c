/* A small host of Velquin, as a Windows developer would write one first:
 * imports every file of a folder (its subfolders too, in name order), waits
 * until the analysers have stored their results, and prints what the
 * library holds, one line per file. Plain C99 with the public header; the
 * folder is walked with FindFirstFileW on Windows (names of any characters)
 * and readdir elsewhere, so the same program runs on both.
 *
 *   import_folder FOLDER LIBRARY_DIR
 *
 * LIBRARY_DIR receives velquin.conf, the database and the thumbnails. With
 * VELQUIN_FACE_DETECTION set in the environment ("off", say), the
 * configuration gets that FACE_DETECTION= line. */
#if defined(_WIN32)
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#endif
#include <sqlite3.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "velquin.h"

#if defined(_WIN32)
static const char kSeparator = '\\';
#else
static const char kSeparator = '/';
#endif

/* Owns the array and each string in it; main frees both. `count` never exceeds `capacity`. */
struct PathList {
  char **paths;
  size_t count, capacity;
};

/* Stores a copy, so the caller keeps and frees its own string. Capacity goes 64, 128, 256 and so
   on. On a failed allocation it returns 0 and the list stays as it was, because the old array is
   replaced only after realloc succeeds. */
static int addPath(struct PathList *list, const char *path) {
  if (list->count == list->capacity) {
    size_t capacity = list->capacity ? list->capacity * 2 : 64;
    char **grown = realloc(list->paths, capacity * sizeof *grown);
    if (grown == NULL) return 0;
    list->paths = grown;
    list->capacity = capacity;
  }
  size_t length = strlen(path) + 1;
  list->paths[list->count] = malloc(length);
  if (list->paths[list->count] == NULL) return 0;
  memcpy(list->paths[list->count++], path, length);
  return 1;
}

/* The two extra bytes are the separator and the terminator: "a" and "b.mp3" need 8. The caller
   frees the result, which is NULL when memory runs out. */
static char *joined(const char *folder, const char *name) {
  size_t length = strlen(folder) + 1 + strlen(name) + 1;
  char *path = malloc(length);
  if (path != NULL) snprintf(path, length, "%s%c%s", folder, kSeparator, name);
  return path;
}

#if defined(_WIN32)
static wchar_t *wideOf(const char *utf8) {
  /* A length of -1 makes the call count the terminator too, so the buffer needs no extra room. The
     first call only measures, the second converts. */
  int count = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, NULL, 0);
  wchar_t *wide = count > 0 ? malloc((size_t)count * sizeof *wide) : NULL;
  if (wide != NULL) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, count);
  return wide;
}

static char *utf8Of(const wchar_t *wide) {
  int count = WideCharToMultiByte(CP_UTF8, 0, wide, -1, NULL, 0, NULL, NULL);
  char *utf8 = count > 0 ? malloc((size_t)count) : NULL;
  if (utf8 != NULL) WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, count, NULL, NULL);
  return utf8;
}

/* Every file under the folder (UTF-8 paths), through the wide calls. */
static void collect(const char *folder, struct PathList *files) {
  char *pattern = joined(folder, "*");
  wchar_t *widePattern = pattern ? wideOf(pattern) : NULL;
  free(pattern);
  if (widePattern == NULL) return;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(widePattern, &found);
  free(widePattern);
  if (search == INVALID_HANDLE_VALUE) return;
  /* FindFirstFileW has already delivered an entry, so the body runs before the first
     FindNextFileW. */
  do {
    /* These two name the folder itself and its parent; following them would recurse without end. */
    if (wcscmp(found.cFileName, L".") == 0 || wcscmp(found.cFileName, L"..") == 0) continue;
    char *name = utf8Of(found.cFileName);
    char *path = name ? joined(folder, name) : NULL;
    free(name);
    if (path == NULL) continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      collect(path, files);
    else
      addPath(files, path);
    free(path);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

static void pause100ms(void) { Sleep(100); }
#else
static void collect(const char *folder, struct PathList *files) {
  DIR *dir = opendir(folder);
  if (dir == NULL) return;
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    char *path = joined(folder, entry->d_name);
    if (path == NULL) continue;
    struct stat status;
    /* stat follows symbolic links, so a linked folder is walked too. An entry that stat cannot
       read is listed as a file, leaving the decision to the import. */
    if (stat(path, &status) == 0 && S_ISDIR(status.st_mode))
      collect(path, files);
    else
      addPath(files, path);
    free(path);
  }
  closedir(dir);
}

static void pause100ms(void) {
  struct timespec wait = {0, 100000000L};
  nanosleep(&wait, NULL);
}
#endif

/* qsort passes pointers to the elements, which are themselves pointers, hence the extra
   dereference. The order is by bytes, so "10.mp3" comes before "2.mp3". */
static int byName(const void *a, const void *b) { return strcmp(*(char *const *)a, *(char *const *)b); }

/* Events are ignored here: waitForAnalysis polls instead. */
static void onEvent(int32_t event, const char *path) {
  (void)event;
  (void)path;
}

/* Waits (up to ten minutes) until nothing is queued, analysed or waiting for the writer. */
static int waitForAnalysis(void) {
  /* 6000 rounds of 100 ms make the ten minutes. The writer is woken in every round, before the
     counts are read. The answer is 0 both when time runs out and when the query for the counts
     fails. */
  for (int round = 0; round < 6000; ++round) {
    VelquinAPI(VELQUIN_CMD_WAKE_WRITER, NULL);
    int32_t pending[3] = {0, 0, 0};
    CommandArguments slots[2] = {(void *)(intptr_t)1, pending};
    if (VelquinAPI(VELQUIN_CMD_PENDING_ANALYSIS, slots) != VELQUIN_OK) return 0;
    if (pending[0] == 0 && pending[1] == 0 && pending[2] == 0) return 1;
    pause100ms();
  }
  return 0;
}

static void printStored(void) {
  /* Every branch yields seven columns, as UNION ALL requires, and the list is sorted by the
     second, the path. The ifnull calls matter twice: SQLite hands a NULL cell back as a null
     pointer, which printf must not get, and joining NULL with || would make the whole size NULL. */
  static const char *const kQuery =
      "SELECT 'audio', e.filePath, e.fileMediaType, ifnull(a.title, ''), ifnull(a.performer, ''), "
      "ifnull(a.playLength, ''), ifnull(a.mood, '') FROM AudioExtraInfo e JOIN Audios a ON a.id = e.audio_id "
      "UNION ALL SELECT 'video', e.filePath, e.fileMediaType, ifnull(v.title, ''), "
      "ifnull(v.width, '') || 'x' || ifnull(v.height, ''), ifnull(v.vcodec, ''), "
      "(SELECT count(*) FROM Chapters c WHERE c.video_id = v.id) || ' chapters' "
      "FROM VideoExtraInfo e JOIN Videos v ON v.id = e.video_id "
      "UNION ALL SELECT 'image', e.filePath, e.fileMediaType, ifnull(i.title, ''), "
      "ifnull(i.width, '') || 'x' || ifnull(i.height, ''), ifnull(i.make, ''), ifnull(i.model, '') "
      "FROM ImageExtraInfo e JOIN Images i ON i.id = e.image_id "
      "UNION ALL SELECT 'text', filePath, fileMediaType, fileName, fileSize, '', '' FROM Texts "
      "ORDER BY 2;";
  ResultTable table = NULL;
  int32_t rows = 0, columns = 0;
  if (VelquinExeQueryRet(kQuery, &table, &rows, &columns) != VELQUIN_OK) {
    fprintf(stderr, "the query failed\n");
    return;
  }
  for (int32_t row = 1; row <= rows; ++row) {
    /* The table is one flat array whose row 0 holds the column names. With seven columns, row 2
       starts at cell 14. */
    char **cells = table + (ptrdiff_t)row * columns;
    printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", cells[0], cells[1], cells[2], cells[3], cells[4], cells[5], cells[6]);
  }
  sqlite3_free_table(table);
}

/* Exits with 2 for wrong arguments or a failed setup, 1 when the framework does not start, and 0
   otherwise, even if some files were refused. */
int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s FOLDER LIBRARY_DIR\n", argv[0]);
    return 2;
  }
#if defined(_WIN32)
  SetConsoleOutputCP(CP_UTF8);
  /* The arguments as UTF-8, whatever the ANSI code page. */
  int wideCount = 0;
  /* argv would hold the arguments in the ANSI code page and lose characters outside it, so the
     command line is split again from its wide form. */
  wchar_t **wideArguments = CommandLineToArgvW(GetCommandLineW(), &wideCount);
  if (wideArguments == NULL || wideCount != 3) return 2;
  char *folder = utf8Of(wideArguments[1]);
  char *libraryDir = utf8Of(wideArguments[2]);
  LocalFree(wideArguments);
  if (folder == NULL || libraryDir == NULL) return 2;
#else
  char *folder = argv[1];
  char *libraryDir = argv[2];
#endif
  char *config = joined(libraryDir, "velquin.conf");
  char *database = joined(libraryDir, "library.db");
  char *thumbnails = joined(libraryDir, "thumbnails");
  if (config == NULL || database == NULL || thumbnails == NULL) return 2;
#if defined(_WIN32)
  wchar_t *wideConfig = wideOf(config);
  FILE *file = wideConfig ? _wfopen(wideConfig, L"wb") : NULL;
  free(wideConfig);
#else
  FILE *file = fopen(config, "w");
#endif
  /* LIBRARY_DIR must already exist, as nothing before this creates it. */
  if (file == NULL) {
    fprintf(stderr, "cannot write %s\n", config);
    return 2;
  }
  fprintf(file, "DB_PATH=%s\nTHUMBNAIL_PATH=%s\n", database, thumbnails);
  const char *faces = getenv("VELQUIN_FACE_DETECTION");
  if (faces != NULL && *faces != '\0') fprintf(file, "FACE_DETECTION=%s\n", faces);
  /* Closing writes out the buffered lines, which VelquinInit needs to find when it reads the file. */
  fclose(file);

  struct PathList files = {NULL, 0, 0};
  collect(folder, &files);
  /* Directory listings come in no promised order; sorting makes the import order repeatable. */
  qsort(files.paths, files.count, sizeof *files.paths, byName);
  if (VelquinInit(config, onEvent) != VELQUIN_OK) {
    fprintf(stderr, "VelquinInit failed\n");
    return 1;
  }
  size_t imported = 0, refused = 0;
  for (size_t index = 0; index < files.count; ++index) {
    CommandArguments slots[2] = {(void *)(intptr_t)1, files.paths[index]};
    if (VelquinAPI(VELQUIN_CMD_IMPORT, slots) == VELQUIN_OK)
      ++imported;
    else
      ++refused;
  }
  /* Waiting comes before printing so that the rows include what the analysers add after an import
     returns. A timeout still prints what is there and says so in the summary. */
  int analysed = waitForAnalysis();
  printStored();
  printf("imported %lu of %lu files%s\n", (unsigned long)imported, (unsigned long)(imported + refused),
         analysed ? "" : " (analysis still pending)");
  VelquinTerminate();
  for (size_t index = 0; index < files.count; ++index) free(files.paths[index]);
  free(files.paths);
  return 0;
}
