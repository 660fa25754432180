/*
 * Presents plain-text sample files and opened recordings as streams read in order, a count of rows
 * per call. TextStream keeps exactly one reader, pieced or one-pass, chosen by file and layout
 * each time Restart builds it afresh. RecordingStream keeps the count of rows read so far and
 * reads each call's rows as a shifted copy of its selection. ReadAll restarts a stream and takes
 * all its rows in one call.
 */
#include "toolkit/sample_stream.h"

#include <stdexcept>
#include <utility>

#include "toolkit/child_reader.h"
#include "toolkit/parallel_for.h"
#include "toolkit/sample_reader.h"

namespace arflow {

namespace {

// A file of several pieces is scanned on several cores a window of pieces at
// a time; a smaller one, or a pipe, in one pass.
class TextStream : public SampleStream {
 public:
  TextStream(std::string path, int32_t rows, int32_t columns, const PieceLayout& layout)
      : path_(std::move(path)), rows_(rows), columns_(columns), layout_(layout) {
    Restart();
  }

  int32_t rows() const override { return rows_; }
  int32_t columns() const override { return columns_; }

  void ReadNext(int32_t count, Matrix& X) override {
    std::string why;
    // Restart leaves exactly one of the two readers set, so the choice here always finds one; a
    // refusal's reason follows the "error in file: " prefix.
    const bool read = pieced_ ? pieced_->ReadRows(count, X, &why) : one_pass_->ReadRows(count, X, &why);
    if (!read) throw std::runtime_error("error in file: " + why);
  }

  // Both readers are dropped and one is built anew, so reading begins again at the file's first
  // row whichever reader was in use before.
  void Restart() override {
    pieced_.reset();
    one_pass_.reset();
    if (WorthReadingInPieces(path_, layout_)) {
      pieced_ = std::make_unique<PiecedRowReader>(path_, columns_, rows_, layout_);
    } else {
      one_pass_ = std::make_unique<SampleRowReader>(path_, columns_);
    }
  }

 private:
  std::string path_;
  int32_t rows_;
  int32_t columns_;
  PieceLayout layout_;
  std::unique_ptr<PiecedRowReader> pieced_;
  std::unique_ptr<SampleRowReader> one_pass_;
};

class RecordingStream : public SampleStream {
 public:
  RecordingStream(std::unique_ptr<RecordingReader> reader, RecordingSelection selection)
      : reader_(std::move(reader)), selection_(std::move(selection)) {}

  int32_t rows() const override { return static_cast<int32_t>(selection_.count); }
  int32_t columns() const override { return static_cast<int32_t>(selection_.channels.size()); }

  void ReadNext(int32_t count, Matrix& X) override {
    // The copy keeps the channels and moves only the window: with first 100, 50 rows read and
    // count 25, rows 150 to 174 are read.
    RecordingSelection piece = selection_;
    piece.first = selection_.first + read_;
    piece.count = count;
    try {
      reader_->Read(piece, X);
    } catch (const ReaderFailure&) {
      throw;  // its message stands alone
    } catch (const RecordingError& error) {
      throw std::runtime_error(std::string("error in file: ") + error.what());
    }
    // The position advances only after a Read that returned, so a thrown failure leaves it where
    // it was.
    read_ += count;
  }

  void Restart() override { read_ = 0; }

 private:
  std::unique_ptr<RecordingReader> reader_;
  RecordingSelection selection_;
  int64_t read_ = 0;
};

}  // namespace

std::unique_ptr<SampleStream> TextSampleStream(const std::string& path, int32_t rows, int32_t columns) {
  // Pieces of a quarter of the whole reader's: a window of them on eight
  // cores holds 8 MB of text, and its values, at a time.
  return TextSampleStream(path, rows, columns, {.piece_bytes = std::size_t{1} << 18, .threads = ThreadLimit()});
}

std::unique_ptr<SampleStream> TextSampleStream(const std::string& path, int32_t rows, int32_t columns,
                                               const PieceLayout& layout) {
  return std::make_unique<TextStream>(path, rows, columns, layout);
}

std::unique_ptr<SampleStream> RecordingSampleStream(std::unique_ptr<RecordingReader> reader,
                                                    const RecordingSelection& selection) {
  return std::make_unique<RecordingStream>(std::move(reader), selection);
}

Matrix ReadAll(SampleStream& stream) {
  Matrix X;
  // Restarting first makes the matrix start at the first row even after earlier reads.
  stream.Restart();
  stream.ReadNext(stream.rows(), X);
  return X;
}

}  // namespace arflow
