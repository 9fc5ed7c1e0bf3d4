// The volume a file lives on, and whether that volume is mounted now. On
// Linux a volume is a mount of /proc/self/mountinfo (its mount point, file
// system type and source); on Windows the volume's root (a drive "C:\", a
// share "\\server\share\", a folder where a volume is mounted), its file
// system and its serial number.
// The sweep keeps the entries of a volume that is not there (an unplugged
// drive, an unmounted share) as offline, and removes those of a volume that
// is there.
#ifndef VELQUIN_COMMON_VOLUMES_H
#define VELQUIN_COMMON_VOLUMES_H

#include <optional>
#include <string>

namespace velquin {

struct Volume {
  std::string mountPoint;
  std::string fileSystem;  // "ext4", "tmpfs", "nfs4"...; "NTFS", "FAT32"... on Windows
  std::string source;      // the mounted device or share; Windows: the serial number "1A2B-3C4D"
  bool operator==(const Volume &other) const = default;
};

// The volume that holds an absolute path (the mount whose point is the
// longest leading folder of it); nothing for a relative path or when the
// mount table cannot be read. The path need not exist.
std::optional<Volume> volumeOf(const std::string &path);

// Whether `volume` is mounted now: the mount at its mount point has the same
// file system and source. False when nothing or something else is mounted
// there; true when the mount table cannot be read at all (nothing proves the
// volume absent then). On Windows: the root answers with the same file
// system and serial number; it is away when it does not answer, or answers
// that it is not there or not ready.
bool volumeMounted(const Volume &volume);

}  // namespace velquin

#endif  // VELQUIN_COMMON_VOLUMES_H
