/* A pass-through file system that adds a fixed latency to every call, as a
 * network share or a NAS over a slow link has: the rescan bench mounts its
 * tree through it to see how many calls a rescan pays in series.
 *   velquin_bench_fuse_delay SOURCE MOUNTPOINT DELAY_US [fuse options]
 * Runs multi-threaded, so that calls made in parallel wait in parallel.
 * Read-only on purpose: the bench only walks, stats and reads. */
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static char source_root[PATH_MAX];
static useconds_t delay_us;

static void wait_a_while(void) { usleep(delay_us); }

static int full_path(char *out, const char *path) {
  int n = snprintf(out, PATH_MAX, "%s%s", source_root, path);
  return n < 0 || n >= PATH_MAX ? -ENAMETOOLONG : 0;
}

static int delay_getattr(const char *path, struct stat *status, struct fuse_file_info *info) {
  (void)info;
  char real[PATH_MAX];
  wait_a_while();
  if (full_path(real, path) != 0) return -ENAMETOOLONG;
  return lstat(real, status) == 0 ? 0 : -errno;
}

static int delay_readdir(const char *path, void *buffer, fuse_fill_dir_t fill, off_t offset,
                         struct fuse_file_info *info, enum fuse_readdir_flags flags) {
  (void)offset, (void)info, (void)flags;
  char real[PATH_MAX];
  wait_a_while();
  if (full_path(real, path) != 0) return -ENAMETOOLONG;
  DIR *dir = opendir(real);
  if (dir == NULL) return -errno;
  struct dirent *entry;
  while ((entry = readdir(dir)) != NULL) {
    struct stat status;
    memset(&status, 0, sizeof status);
    status.st_ino = entry->d_ino;
    status.st_mode = (mode_t)(entry->d_type << 12);
    if (fill(buffer, entry->d_name, &status, 0, 0) != 0) break;
  }
  closedir(dir);
  return 0;
}

static int delay_open(const char *path, struct fuse_file_info *info) {
  char real[PATH_MAX];
  wait_a_while();
  if ((info->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  if (full_path(real, path) != 0) return -ENAMETOOLONG;
  int fd = open(real, info->flags);
  if (fd < 0) return -errno;
  info->fh = (uint64_t)fd;
  return 0;
}

static int delay_read(const char *path, char *buffer, size_t size, off_t offset, struct fuse_file_info *info) {
  (void)path;
  wait_a_while();
  ssize_t n = pread((int)info->fh, buffer, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int delay_release(const char *path, struct fuse_file_info *info) {
  (void)path;
  close((int)info->fh);
  return 0;
}

static int delay_statfs(const char *path, struct statvfs *status) {
  char real[PATH_MAX];
  wait_a_while();
  if (full_path(real, path) != 0) return -ENAMETOOLONG;
  return statvfs(real, status) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .getattr = delay_getattr,
    .open = delay_open,
    .read = delay_read,
    .statfs = delay_statfs,
    .release = delay_release,
    .readdir = delay_readdir,
};

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s SOURCE MOUNTPOINT DELAY_US [fuse options]\n", argv[0]);
    return 2;
  }
  if (realpath(argv[1], source_root) == NULL) {
    perror(argv[1]);
    return 1;
  }
  delay_us = (useconds_t)strtoul(argv[3], NULL, 10);
  /* fuse_main sees: program, mount point, the caller's options. */
  char *fuse_argv[64];
  int fuse_argc = 0;
  fuse_argv[fuse_argc++] = argv[0];
  fuse_argv[fuse_argc++] = argv[2];
  for (int i = 4; i < argc && fuse_argc < 63; ++i) fuse_argv[fuse_argc++] = argv[i];
  fuse_argv[fuse_argc] = NULL;
  return fuse_main(fuse_argc, fuse_argv, &operations, NULL);
}
