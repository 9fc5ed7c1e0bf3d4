/* The public header compiled as C99, and the exports used the way a plain C
 * host uses them: start, a query, the table released with sqlite3_free_table,
 * the supported lists released with free(), termination. */
#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "velquin.h"

/* Checks run against one temporary database, from before initialisation to a second termination. A
   failed check only adds to this count, so later calls still run, and main turns the count into
   its exit status. */
static int failures = 0;
#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

static void onEvent(int32_t event, const char *path) {
  (void)event;
  (void)path;
}

int main(void) {
  /* mkdtemp overwrites the X characters in place, so this must be a writable array. */
  char dir[] = "/tmp/velquin-c-api-XXXXXX";
  /* Status 2 means the setup failed; failed checks give 1. */
  if (mkdtemp(dir) == NULL) return 2;
  char config[512], db[512];
  snprintf(config, sizeof config, "%s/velquin.conf", dir);
  snprintf(db, sizeof db, "%s/lib.db", dir);
  FILE *file = fopen(config, "w");
  if (file == NULL) return 2;
  fprintf(file, "DB_PATH=%s\nTHUMBNAIL_PATH=%s\n", db, dir);
  fclose(file);

  CHECK(GetSupportedMediaTypes() == NULL);
  CHECK(VelquinAPI(VELQUIN_CMD_WAKE_WRITER, NULL) == VELQUIN_NOT_INITIALISED);
  CHECK(VelquinInit(config, onEvent) == VELQUIN_OK);

  ResultTable table = NULL;
  int32_t rows = -1, columns = -1;
  CHECK(VelquinExeQueryRet("SELECT 1 AS one", &table, &rows, &columns) == VELQUIN_OK);
  CHECK(rows == 1 && columns == 1);
  if (table != NULL) {
    /* Column names come before the values and are not counted in rows: one row of one column fills
       table[0] with "one" and table[1] with "1". */
    CHECK(strcmp(table[0], "one") == 0 && strcmp(table[1], "1") == 0);
    sqlite3_free_table(table);
  }
  SupportedMediaTypes *types = GetSupportedMediaTypes();
  CHECK(types != NULL && types->listCount == 4);
  free(types);
  /* The first slot carries a number, not an address; intptr_t widens it to pointer size. */
  CommandArguments args[2] = {(void *)(intptr_t)1, (void *)"/nowhere/a.mp3"};
  CHECK(VelquinAPI(VELQUIN_CMD_IMPORT, args) == VELQUIN_NOT_SUPPORTED);
  CHECK(VelquinGetDBInst() != NULL);
  CHECK(VelquinTerminate() == VELQUIN_OK);
  CHECK(VelquinTerminate() == VELQUIN_NOT_INITIALISED);

  /* rmdir removes only an empty directory, so both files go first. */
  unlink(config);
  unlink(db);
  rmdir(dir);
  /* The whole program counts as one test, so three failed checks still print "1 failed". */
  printf("%s\n", failures == 0 ? "1 passed, 0 failed" : "0 passed, 1 failed");
  return failures == 0 ? 0 : 1;
}
