# Install rules: the library, the sibling libraries, the header, pkg-config
# and CMake package files.
