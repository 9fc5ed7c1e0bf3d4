#include "watch_network.h"

#include <sys/vfs.h>

namespace velquin::tool {

std::optional<std::string> unwatchableFileSystem(long long type) {
  // The magic numbers of <linux/magic.h> (FUSE's and SMB2's are not in it).
  struct Known {
    long long type;
    const char *name;
  };
  static constexpr Known kKnown[] = {
      {0x6969, "NFS"}, {0x517B, "SMB"}, {0xFF534D42LL, "CIFS"}, {0xFE534D42LL, "SMB2"}, {0x65735546, "FUSE"},
  };
  for (const Known &known : kKnown)
    if (type == known.type) return known.name;
  return std::nullopt;
}

std::optional<std::string> unwatchableFileSystemOf(const std::string &directory) {
  struct statfs facts {};
  if (::statfs(directory.c_str(), &facts) != 0) return std::nullopt;
  // f_type is signed on some platforms: the CIFS magic would be negative.
  return unwatchableFileSystem(static_cast<long long>(static_cast<unsigned int>(facts.f_type)));
}

}  // namespace velquin::tool
