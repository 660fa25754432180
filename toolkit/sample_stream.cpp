#include "toolkit/sample_stream.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include "toolkit/child_reader.h"
#include "toolkit/sample_reader.h"

namespace arflow {

namespace {

class TextStream : public SampleStream {
 public:
  TextStream(std::string path, int32_t rows, int32_t columns)
      : path_(std::move(path)), rows_(rows), columns_(columns), reader_(std::in_place, path_, columns) {}

  int32_t rows() const override { return rows_; }
  int32_t columns() const override { return columns_; }

  void ReadNext(int32_t count, Matrix& X) override {
    std::string why;
    if (!reader_->ReadRows(count, X, &why)) throw std::runtime_error("error in file: " + why);
  }

  void Restart() override {
    reader_.reset();
    reader_.emplace(path_, columns_);
  }

 private:
  std::string path_;
  int32_t rows_;
  int32_t columns_;
  std::optional<SampleRowReader> reader_;
};

class RecordingStream : public SampleStream {
 public:
  RecordingStream(std::unique_ptr<RecordingReader> reader, RecordingSelection selection)
      : reader_(std::move(reader)), selection_(std::move(selection)) {}

  int32_t rows() const override { return static_cast<int32_t>(selection_.count); }
  int32_t columns() const override { return static_cast<int32_t>(selection_.channels.size()); }

  void ReadNext(int32_t count, Matrix& X) override {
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
  return std::make_unique<TextStream>(path, rows, columns);
}

std::unique_ptr<SampleStream> RecordingSampleStream(std::unique_ptr<RecordingReader> reader,
                                                    const RecordingSelection& selection) {
  return std::make_unique<RecordingStream>(std::move(reader), selection);
}

Matrix ReadAll(SampleStream& stream) {
  Matrix X;
  stream.Restart();
  stream.ReadNext(stream.rows(), X);
  return X;
}

}  // namespace arflow
