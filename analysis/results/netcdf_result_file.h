#pragma once

// A netCDF-4 result file written through libnetcdf, replaced whole or not at
// all like every result file (toolkit/result_batch.h): libnetcdf writes the
// temporary of the batch that the making thread writes into (or of a batch
// of its own, committed at Close), which takes the file's place when the
// batch commits. Destroyed before Close, as when a fault interrupts the
// writing, it removes its temporary.
//
// HDF5, under libnetcdf, locks the file it writes (flock) for as long as it
// is open; the batch's own lock on the temporary, which keeps other runs
// from removing it as a leftover, is given up for that time and taken again
// at Close.

#include <cstddef>
#include <memory>
#include <string>

#include "toolkit/file_descriptor.h"
#include "toolkit/sync_ahead.h"

namespace arflow {

class ResultBatch;

class NetcdfResultFile {
 public:
  // Throws FileError ("can't create ...", naming the path) when the file
  // can't be created beside the path or a folder stands at it.
  explicit NetcdfResultFile(const std::string& path);
  NetcdfResultFile(const NetcdfResultFile&) = delete;
  NetcdfResultFile& operator=(const NetcdfResultFile&) = delete;
  ~NetcdfResultFile();

  // The netCDF id of the open file, for libnetcdf's calls.
  int id() const { return id_; }
  const std::string& path() const { return path_; }

  // Throws FileError ("can't write "<path>": <netCDF's message>") for a
  // status other than NC_NOERR.
  void Check(int status) const;

  // About `bytes` more have been written (toolkit/sync_ahead.h).
  void Wrote(std::size_t bytes) { sync_ahead_.Wrote(bytes); }

  // Closes the file; it is then part of its batch. Throws FileError on
  // failure, and then the file at the path stays as it was. Call once.
  void Close();

 private:
  std::string path_;
  std::string folder_;
  std::string temporary_;
  std::unique_ptr<ResultBatch> own_batch_;
  ResultBatch* batch_ = nullptr;
  FileDescriptor file_;
  int id_ = -1;
  bool open_ = false;
  SyncAhead sync_ahead_;
};

}  // namespace arflow
