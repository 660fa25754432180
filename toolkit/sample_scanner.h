#pragma once

// The value-reading routine of the sample file, shared by the reader and the
// value counter. The file is read once, front to back, through a buffer.
//
// The format it accepts:
// - Blanks are the bytes 0 to 32 except 26: space, tab, CR, LF, form feed,
//   NUL and the other control bytes. Runs of blanks separate the values;
//   line ends are blanks like any other.
// - The data ends at the end of the file or at the first byte 26 (Ctrl-Z).
// - A token is a maximal run of bytes above 32, of any length. Every token
//   that is read must, as a whole, be a number: an optional sign, then
//   digits with an optional "." and further digits, or "." and one or more
//   digits, then optionally E or e, an optional sign and one or more digits.
// - Line ends are CR LF, LF or CR; they matter only to the rest-of-line skip.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "toolkit/file_descriptor.h"
#include "toolkit/real.h"

namespace arflow {

class SampleScanner {
 public:
  enum class Outcome {
    kValue,        // a value was read
    kDataEnded,    // only blanks were left before the end of the data
    kNotANumber,   // the next token is not a number
    kReadFailed,   // the system failed to read the file
  };

  // Where and why a scan stopped, as a message tells it.
  struct Stop {
    Outcome outcome = Outcome::kDataEnded;
    int64_t line = 0;  // stop_line()
    bool at_ctrl_z = false;
    std::string token;  // refused_token() and its length
    int64_t token_length = 0;
  };

  // The file is read in pieces of this many bytes. The fuzz build reads in
  // pieces of a few bytes, so that short inputs cross many piece borders.
#ifdef ARFLOW_SAMPLE_PIECE_BYTES
  static constexpr std::size_t kBufferSize = ARFLOW_SAMPLE_PIECE_BYTES;
#else
  static constexpr std::size_t kBufferSize = std::size_t{256} * 1024;
#endif
  // A refused token is kept for the message up to this many bytes.
  static constexpr std::size_t kKeptTokenBytes = 32;

  SampleScanner();
  // Scans bytes that the caller holds, as if they were a whole file: a piece
  // of a file cut after a blank, so that no token and no CR LF spans two
  // pieces. Lines are counted from first_line; byte_before, the byte before
  // the piece (-1 for none), tells the line on which an empty last piece ends.
  SampleScanner(const unsigned char* begin, const unsigned char* end, int64_t first_line, int byte_before);

  // Opens the file read only under the whole path. Returns 0, or the error
  // number of the system's refusal; a folder is refused.
  int Open(const std::string& path);

  // Skips blanks and reads the next token as a number: the digits are
  // gathered in long double (v := 10 v + d), the decimal scale k = exponent -
  // fraction digits applied by ScaleByPowerOfTen, and the result rounded to
  // real when stored into value. Exponents beyond the 32-bit range saturate.
  // A value beyond the range of real raises FloatingPointFault (overflow):
  // the flags are tested when an infinity has been stored, and the caller
  // clears them before the first read. Blanks that run to the end of the
  // file are no value: the data has ended.
  Outcome ReadValue(real& value);

  // Skips every byte up to the next CR, LF or byte 26, then one line end
  // (CR LF, LF or CR). A byte 26 stays; at the end of the file nothing more
  // happens. A read failure shows in the next ReadValue and in read_error().
  // Returns false when the bytes ran out before a line end or a byte 26: in
  // a piece of a file, the skip goes on in the next piece.
  bool SkipRestOfLine();

  // The line of the last token read.
  int64_t line() const { return line_; }
  // The line of the refused token, or the line on which the data ended (the
  // line of the file's last byte, or of the byte 26).
  int64_t stop_line() const { return stop_line_; }
  bool ended_at_ctrl_z() const { return ended_at_ctrl_z_; }
  // The first kKeptTokenBytes bytes of the refused token, and its length.
  const std::string& refused_token() const { return token_head_; }
  int64_t refused_token_length() const { return token_length_; }
  // The stop after ReadValue gave outcome.
  Stop StopOf(Outcome outcome) const { return {outcome, stop_line_, ended_at_ctrl_z_, token_head_, token_length_}; }
  // The error number of a failed read, 0 while none failed.
  int read_error() const { return read_error_; }

 private:
  static constexpr int kNoByte = -1;

  // The next byte without taking it, kNoByte at the end or after a failure.
  int Peek() { return next_ < end_ ? *next_ : Refill(); }
  int Advance() {
    ++next_;
    return Peek();
  }
  int Refill();

  int SkipBlanks();
  bool ParseNumber(long double& a);
  // ParseNumber's number, rounded to real, read straight from the buffer
  // where the whole token lies in it and holds up to 19 digits (a double's
  // 17 among them); otherwise false, nothing taken, and ParseNumber decides.
  bool ParseNumberInBuffer(real& value);
  Outcome NoBytesLeft();
  void KeepTokenHead();

  FileDescriptor file_;
  std::unique_ptr<unsigned char[]> buffer_;
  const unsigned char* next_ = nullptr;
  const unsigned char* end_ = nullptr;
  bool at_end_of_file_ = false;
  int read_error_ = 0;
  int last_byte_ = kNoByte;

  int64_t line_ = 1;
  bool after_cr_ = false;  // an LF now completes a CR LF, not a new line end

  // The bytes of the token being read that are still in the buffer.
  const unsigned char* token_begin_ = nullptr;
  std::string token_head_;
  int64_t token_length_ = 0;

  int64_t stop_line_ = 0;
  bool ended_at_ctrl_z_ = false;
};

}  // namespace arflow
