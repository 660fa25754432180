/*
 * Writes NumMat matrices from X as text rows through ResultFile, each matrix followed by an empty
 * line, and turns a FileError into false with its message.
 */
#include "toolkit/model_writer.h"

#include "toolkit/file_error.h"
#include "toolkit/result_file.h"

namespace arflow {

bool WriteTxt1(const std::string& FN, int32_t NumMat, const TMatMat& X, std::string* error) {
  try {
    ResultFile file(FN);
    // Matrices, rows and columns all count from 1.
    for (int32_t k = 1; k <= NumMat; ++k) {
      const Matrix& m = X[k];
      for (int32_t i = 1; i <= m.NR; ++i) {
        for (int32_t j = 1; j <= m.NC; ++j) file.WriteValueField(m[i][j]);
        file.EndLine();
      }
      file.EndLine();
    }
    file.Close();
  } catch (const FileError& fault) {
    if (error != nullptr) *error = fault.what();
    return false;
  }
  return true;
}

}  // namespace arflow
