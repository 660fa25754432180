#pragma once

// The size and SHA-256 of a file, by which a run's record names the files it
// wrote beside it, so that a reader can tell a set from a mix of two runs.

#include <cstdint>
#include <string>

namespace arflow {

struct FileDigest {
  int64_t bytes = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

bool operator==(const FileDigest& a, const FileDigest& b);

// Reads the file once; throws FileError ("can't read "<path>": ...").
FileDigest DigestOf(const std::string& path);

}  // namespace arflow
