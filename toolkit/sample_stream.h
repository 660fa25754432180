#pragma once

// The samples of a record read a piece at a time, in order, in place of a
// matrix of them all: a run over the windows of a long recording holds only
// the rows its windows in hand need.

#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/containers.h"
#include "toolkit/recording.h"
#include "toolkit/sample_pieces.h"

namespace arflow {

class SampleStream {
 public:
  virtual ~SampleStream() = default;
  // The record's rows and columns.
  virtual int32_t rows() const = 0;
  virtual int32_t columns() const = 0;
  // Creates X (empty) with count rows and fills it with the rows after those
  // read so far, the same values a matrix of the whole record holds there.
  // Throws std::runtime_error naming the problem ("error in file: line 3:
  // ..."), and what the readers throw.
  virtual void ReadNext(int32_t count, Matrix& X) = 0;
  // Reads again from the first row.
  virtual void Restart() = 0;
};

// The first `rows` rows of `columns` values of a plain-text sample file, as
// ReadTxt1 reads them: a large file scanned in pieces on every core the
// thread limit allows.
std::unique_ptr<SampleStream> TextSampleStream(const std::string& path, int32_t rows, int32_t columns);
// The same in pieces of this layout, where the file holds two or more.
std::unique_ptr<SampleStream> TextSampleStream(const std::string& path, int32_t rows, int32_t columns,
                                               const PieceLayout& layout);

// The selection of an opened recording (its count the rows), each piece a
// Read of its own.
std::unique_ptr<SampleStream> RecordingSampleStream(std::unique_ptr<RecordingReader> reader,
                                                    const RecordingSelection& selection);

// All the stream's rows, from its first, as one matrix.
Matrix ReadAll(SampleStream& stream);

}  // namespace arflow
