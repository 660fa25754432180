/*
 * Creates a temporary through the result batch, gives it to libnetcdf as a netCDF-4 file, and at
 * Close hands the finished temporary back to the batch. A file that is destroyed without Close has
 * its temporary removed. The constructor gives up the batch's flock on the temporary before
 * libnetcdf opens it, and Close takes it back once libnetcdf has closed it.
 */
#include "analysis/results/netcdf_result_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "analysis/results/netcdf_library.h"
#include "toolkit/file_error.h"
#include "toolkit/result_batch.h"

namespace arflow {

NetcdfResultFile::NetcdfResultFile(const std::string& path) : path_(path) {
  // libnetcdf first: a library that can't be loaded leaves no temporary.
  const NetcdfLibrary& netcdf = Netcdf();
  struct stat status;
  const bool exists = ::lstat(path_.c_str(), &status) == 0;
  // A folder at the path is refused before any temporary is made.
  if (exists && S_ISDIR(status.st_mode)) throw FileError(FileProblem("create", path_, EISDIR));
  BatchedTemporary batched = CreateBatchedTemporary(path_, exists ? &status : nullptr, 0666, file_);
  own_batch_ = std::move(batched.own_batch);
  batch_ = batched.batch;
  folder_ = std::move(batched.folder);
  temporary_ = std::move(batched.temporary);
  sync_ahead_ = SyncAhead(temporary_);
  ::flock(file_.native(), LOCK_UN);
  const int created = netcdf.create(temporary_.c_str(), NC_CLOBBER | NC_NETCDF4, &id_);
  if (created != NC_NOERR) {
    file_.Close();
    ::unlink(temporary_.c_str());
    throw FileError("can't create \"" + path_ + "\": " + netcdf.strerror(created));
  }
  open_ = true;
}

NetcdfResultFile::~NetcdfResultFile() {
  // After Close, whether or not it succeeded, there is nothing left to undo.
  if (!open_) return;
  Netcdf().close(id_);
  file_.Close();
  ::unlink(temporary_.c_str());
}

void NetcdfResultFile::Check(int status) const {
  if (status != NC_NOERR) throw FileError("can't write \"" + path_ + "\": " + Netcdf().strerror(status));
}

void NetcdfResultFile::Close() {
  // Cleared first, so that the destructor does not close again or unlink a temporary that a failed
  // close has already removed or that the batch now owns.
  open_ = false;
  const int closed = Netcdf().close(id_);
  if (closed != NC_NOERR) {
    file_.Close();
    ::unlink(temporary_.c_str());
    throw FileError("can't write \"" + path_ + "\": " + Netcdf().strerror(closed));
  }
  ::flock(file_.native(), LOCK_EX | LOCK_NB);
  batch_->Finished(path_, folder_, temporary_, std::move(file_));
  if (own_batch_) own_batch_->Commit();
}

}  // namespace arflow
