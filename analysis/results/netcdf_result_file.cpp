#include "analysis/results/netcdf_result_file.h"

#include <netcdf.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "toolkit/file_error.h"
#include "toolkit/result_batch.h"

namespace arflow {

NetcdfResultFile::NetcdfResultFile(const std::string& path) : path_(path) {
  unsigned mode = 0666;
  bool replacing_file = false;
  struct stat status;
  if (::lstat(path_.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) throw FileError(FileProblem("create", path_, EISDIR));
    if (S_ISREG(status.st_mode)) {
      if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
        throw FileError(FileProblem("create", path_, errno));
      }
      mode = status.st_mode & 07777;
      replacing_file = true;
    }
  }
  folder_ = FolderOf(path_);
  const std::size_t slash = path_.rfind('/');
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  batch_ = ResultBatch::OfThisThread();
  if (batch_ == nullptr) {
    own_batch_ = std::make_unique<ResultBatch>();
    batch_ = own_batch_.get();
  }
  temporary_ = batch_->CreateTemporary(path_, folder_, name, mode, file_);
  // A replacing file keeps the permissions of the one it replaces.
  if (replacing_file) ::fchmod(file_.native(), static_cast<mode_t>(mode));
  ::flock(file_.native(), LOCK_UN);
  const int created = nc_create(temporary_.c_str(), NC_CLOBBER | NC_NETCDF4, &id_);
  if (created != NC_NOERR) {
    file_.Close();
    ::unlink(temporary_.c_str());
    throw FileError("can't create \"" + path_ + "\": " + nc_strerror(created));
  }
  open_ = true;
}

NetcdfResultFile::~NetcdfResultFile() {
  if (!open_) return;
  nc_close(id_);
  file_.Close();
  ::unlink(temporary_.c_str());
}

void NetcdfResultFile::Check(int status) const {
  if (status != NC_NOERR) throw FileError("can't write \"" + path_ + "\": " + nc_strerror(status));
}

void NetcdfResultFile::Close() {
  open_ = false;
  const int closed = nc_close(id_);
  if (closed != NC_NOERR) {
    file_.Close();
    ::unlink(temporary_.c_str());
    throw FileError("can't write \"" + path_ + "\": " + nc_strerror(closed));
  }
  ::flock(file_.native(), LOCK_EX | LOCK_NB);
  batch_->Finished(path_, folder_, temporary_, std::move(file_));
  if (own_batch_) own_batch_->Commit();
}

}  // namespace arflow
