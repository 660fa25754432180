/*
 * Reads EEGLAB sets through matio. OpenEeglabInThisProcess first caps the process's data memory,
 * then EeglabReader opens the MATLAB file and, through EegFields, finds the EEG fields either
 * inside a variable EEG or as variables of their own. It reads nbchan, pnts, trials and srate,
 * builds the header's channels from chanlocs and its events from EEG.event, and then locates the
 * samples: in memory as matio read them, or in an .fdt file of little-endian float32 beside the
 * set. Read copies a window out of whichever source TakeData chose and refuses any sample that is
 * not finite. EegFields and data_ borrow from mat_, so mat_ must outlive them.
 */
#include "toolkit/eeglab_reader.h"

#include <hdf5.h>
#include <matio.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/channel_type.h"

namespace arflow {

namespace {

// The samples read from an .fdt at a time.
constexpr std::size_t kBlockBytes = std::size_t{16} << 20;
// What the reader may take beyond what it holds at the start: matio believes the
// sizes in a broken file and asks for gigabytes (then fills them) to read a
// file of a few kilobytes. A set needs its samples and little more, and
// MATLAB's compression (v7, v7.3) rarely shrinks EEG by more than a few times.
constexpr uint64_t kMemoryBeyondStart = uint64_t{256} << 20;
// Each byte of the file adds this much to the cap, so a 10 MB set allows 320 MB on top of
// kMemoryBeyondStart.
constexpr uint64_t kMemoryPerFileByte = 32;
// A name quoted in a message: enough for any file name.
constexpr std::size_t kLongestQuote = 80;
// EEGLAB keeps its samples in µV and says so nowhere in the file.
constexpr const char* kEeglabUnit = "µV";

// Closes the matio file when its owner goes, including on a throw from the constructor's later
// steps.
struct MatCloser {
  void operator()(mat_t* mat) const { Mat_Close(mat); }
};
struct VarFreer {
  void operator()(matvar_t* var) const { Mat_VarFree(var); }
};
using Var = std::unique_ptr<matvar_t, VarFreer>;
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// matio and HDF5 say on the standard error what they find wrong with a
// file; the refusal here says it once, in arflow's words.
void Quiet(int, char*) {}

// The number of elements, or nothing when the dimensions overflow.
std::optional<uint64_t> ElementCount(const matvar_t* var) {
  // A negative rank, or dimensions missing for a nonzero rank, gives nothing; a rank of 0 counts
  // as one element.
  if (var->rank < 0 || (var->rank > 0 && var->dims == nullptr)) return std::nullopt;
  uint64_t count = 1;
  for (int k = 0; k < var->rank; ++k) {
    // Checked before multiplying, so dims of 2^32 and 2^32, whose product passes uint64_t, give
    // nothing; a zero dimension makes the count 0 and skips the check.
    if (var->dims[k] != 0 && count > std::numeric_limits<uint64_t>::max() / var->dims[k]) return std::nullopt;
    count *= var->dims[k];
  }
  return count;
}

// Takes the numeric classes as the enumeration's range from MAT_C_DOUBLE to MAT_C_UINT64, and the
// integers as the part from MAT_C_INT8.
bool IsNumericClass(matio_classes type) { return type >= MAT_C_DOUBLE && type <= MAT_C_UINT64; }

bool IsIntegerClass(matio_classes type) { return type >= MAT_C_INT8 && type <= MAT_C_UINT64; }

// Bytes per element of matio's storage type; 0 for any type not read here as numbers or text.
std::size_t WidthOf(matio_types type) {
  switch (type) {
    case MAT_T_INT8:
    case MAT_T_UINT8:
    case MAT_T_UTF8:
      return 1;
    case MAT_T_INT16:
    case MAT_T_UINT16:
    case MAT_T_UTF16:
      return 2;
    case MAT_T_INT32:
    case MAT_T_UINT32:
    case MAT_T_SINGLE:
    case MAT_T_UTF32:
      return 4;
    case MAT_T_INT64:
    case MAT_T_UINT64:
    case MAT_T_DOUBLE:
      return 8;
    default:
      return 0;
  }
}

// Numbers of a real, dense numeric array, read as double whatever type
// matio holds them in.
class Numbers {
 public:
  // Nothing unless var is such an array whose data are all there.
  static std::optional<Numbers> Of(const matvar_t* var) {
    if (var == nullptr || !IsNumericClass(var->class_type) || var->isComplex || var->isLogical) return std::nullopt;
    const std::optional<uint64_t> count = ElementCount(var);
    const std::size_t width = WidthOf(var->data_type);
    // UTF types have widths but hold characters, so they are refused as numbers.
    if (!count || width == 0 || var->data_type == MAT_T_UTF8 || var->data_type == MAT_T_UTF16 ||
        var->data_type == MAT_T_UTF32) {
      return std::nullopt;
    }
    // data_size must match the storage type's width and nbytes must cover every element, so
    // operator[] never reads past data; an empty array needs no data.
    if (*count > 0 && (var->data == nullptr || static_cast<std::size_t>(var->data_size) != width || *count > var->nbytes / width)) {
      return std::nullopt;
    }
    return Numbers(var, *count);
  }

  uint64_t size() const { return count_; }

  // Reads unaligned through memcpy and converts each storage type to double; k must be below
  // size(), and 64-bit integers above 2^53 lose precision.
  double operator[](uint64_t k) const {
    const auto* at = static_cast<const char*>(var_->data) + k * WidthOf(var_->data_type);
    switch (var_->data_type) {
      case MAT_T_INT8: return Load<int8_t>(at);
      case MAT_T_UINT8: return Load<uint8_t>(at);
      case MAT_T_INT16: return Load<int16_t>(at);
      case MAT_T_UINT16: return Load<uint16_t>(at);
      case MAT_T_INT32: return Load<int32_t>(at);
      case MAT_T_UINT32: return Load<uint32_t>(at);
      case MAT_T_INT64: return static_cast<double>(Load<int64_t>(at));
      case MAT_T_UINT64: return static_cast<double>(Load<uint64_t>(at));
      case MAT_T_SINGLE: return Load<float>(at);
      default: return Load<double>(at);
    }
  }

  // The element as Python prints what scipy and pymatreader make of it, so
  // that an event's numeric type reads as in MNE: "7" for an integer class,
  // "7.0" and "2.5" for a double, the shortest text of a single.
  std::string Text(uint64_t k) const {
    const double value = (*this)[k];
    if (IsIntegerClass(var_->class_type)) {
      // 64-bit integers are printed from their own bits, since the double may have rounded them.
      if (var_->data_type == MAT_T_INT64) return std::to_string(Load<int64_t>(Element(k)));
      if (var_->data_type == MAT_T_UINT64) return std::to_string(Load<uint64_t>(Element(k)));
      // Every narrower integer fits a double exactly, so the cast gives the stored value.
      return std::to_string(static_cast<int64_t>(value));
    }
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char text[64];
    // A whole double below 10^16 prints with ".0" appended, so 7 gives "7.0" and -3 gives "-3.0";
    // other values take to_chars' shortest text.
    if (value == std::trunc(value) && std::abs(value) < 1e16) {
      std::snprintf(text, sizeof text, "%.0f.0", value);
      return text;
    }
    // A single is printed as float so that its own shortest text is taken: 0.1f gives "0.1", not
    // the longer digits of its double.
    const auto end = var_->data_type == MAT_T_SINGLE
                         ? std::to_chars(text, text + sizeof text, static_cast<float>(value)).ptr
                         : std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
  }

 private:
  Numbers(const matvar_t* var, uint64_t count) : var_(var), count_(count) {}

  template <typename T>
  static T Load(const char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  }
  const char* Element(uint64_t k) const {
    return static_cast<const char*>(var_->data) + k * WidthOf(var_->data_type);
  }

  const matvar_t* var_;
  uint64_t count_;
};

// Encodes a code point in 1 to 4 bytes of UTF-8; 0xB5 becomes 0xC2 0xB5.
void AppendUtf8(uint32_t code, std::string& text) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xc0 | code >> 6);
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xe0 | code >> 12);
    text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | code >> 18);
    text += static_cast<char>(0x80 | (code >> 12 & 0x3f));
    text += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// The text of a char array of one row (or none), in UTF-8; nothing for
// anything else. MATLAB keeps characters as UTF-16 code units, matio as
// those or as the bytes of UTF-8 where the file has them so.
std::optional<std::string> TextOf(const matvar_t* var) {
  if (var == nullptr || var->class_type != MAT_C_CHAR) return std::nullopt;
  const std::optional<uint64_t> count = ElementCount(var);
  // A char array with more than one row passes only as a single column, where the count equals
  // dims[0]; a row or a 1 x 1 passes, and a matrix of several rows is refused.
  if (!count || (var->rank >= 1 && var->dims[0] > 1 && *count != var->dims[0]) || (*count > 0 && var->data == nullptr)) {
    return std::nullopt;
  }
  std::string text;
  if (*count == 0) return text;
  const auto* bytes = static_cast<const unsigned char*>(var->data);
  switch (var->data_type) {
    case MAT_T_UTF8:
      // At most four bytes for each character.
      if (var->nbytes > 4 * *count) return std::nullopt;
      // The bytes are passed through as matio holds them; nbytes counts bytes, which may exceed
      // the character count.
      return std::string(reinterpret_cast<const char*>(bytes), var->nbytes);
    case MAT_T_INT8:
    case MAT_T_UINT8:
      // Each byte is taken as a code point below 256 and encoded, so one byte above 0x7F becomes
      // two bytes of UTF-8.
      if (*count > var->nbytes) return std::nullopt;
      for (uint64_t k = 0; k < *count; ++k) AppendUtf8(bytes[k], text);
      return text;
    case MAT_T_INT16:
    case MAT_T_UINT16:
    case MAT_T_UTF16: {
      if (*count > var->nbytes / 2) return std::nullopt;
      for (uint64_t k = 0; k < *count; ++k) {
        uint16_t unit;
        std::memcpy(&unit, bytes + 2 * k, 2);
        uint32_t code = unit;
        // A high surrogate followed by a low one makes one code point: 0xD83D then 0xDE00 give
        // 0x1F600, and k skips the low unit.
        if (unit >= 0xd800 && unit < 0xdc00 && k + 1 < *count) {
          uint16_t low;
          std::memcpy(&low, bytes + 2 * (k + 1), 2);
          if (low >= 0xdc00 && low < 0xe000) {
            code = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
            ++k;
          }
        }
        // A surrogate left unpaired becomes U+FFFD.
        AppendUtf8(code >= 0xd800 && code < 0xe000 ? 0xfffd : code, text);
      }
      return text;
    }
    default:
      return std::nullopt;
  }
}

// Text past kLongestQuote bytes is cut and the cut marked with an ellipsis.
std::string Quoted(const std::string& text) {
  return "\"" + (text.size() > kLongestQuote ? text.substr(0, kLongestQuote) + "..." : text) + "\"";
}

// Caps the data memory of this process (arflow-reader) at what it holds now and
// the set's share: beyond it, matio's allocations fail and it refuses the
// file, or this process ends.
void LimitMemory(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  // VmData is the process's data size in KiB. Without it, without the file's size, or for a file
  // past 2^50 bytes, no limit is set.
  std::ifstream status("/proc/self/status");
  uint64_t data_kib = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmData:")) data_kib = std::strtoull(line.c_str() + 7, nullptr, 10);
  }
  if (error || data_kib == 0 || size > (uint64_t{1} << 50)) return;
  // 100 MiB of data at the start and a 10 MB set give 100 MiB + 256 MiB + 320 MB.
  const uint64_t limit = (data_kib << 10) + kMemoryBeyondStart + kMemoryPerFileByte * size;
  const rlimit data{limit, limit};
  // The soft and hard limits are set alike, so the cap can't be raised again in this process; a
  // failing call leaves no limit.
  setrlimit(RLIMIT_DATA, &data);
}

std::string Lowercase(std::string text) {
  // Converts through unsigned char, since tolower takes only values of unsigned char or EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A channel's type from EEGLAB's chanlocs type, or from its label and µV.
std::string TypeOf(const std::string& label, const std::string& eeglab_type) {
  // EEGLAB's type, trimmed and lowercased, is kept when it is one of these, and EKG and trigger
  // are renamed; anything else, the empty type included, falls back to a guess from the label and
  // µV.
  const std::string type = Lowercase(Trimmed(eeglab_type));
  if (type == "eeg" || type == "eog" || type == "ecg" || type == "emg" || type == "stim" || type == "misc") return type;
  if (type == "ekg") return "ecg";
  if (type == "trigger") return "stim";
  return ChannelTypeOf(label, kEeglabUnit);
}

// A sample or duration in EEGLAB's samples, rounded half to even.
int64_t RoundedSample(double value) {
  // Clamped to ±2^62 so the cast is defined; nearbyint follows the current rounding mode, by
  // default half to even, so 2.5 gives 2 and 3.5 gives 4.
  return static_cast<int64_t>(std::nearbyint(std::clamp(value, -0x1p62, 0x1p62)));
}

std::unique_ptr<mat_t, MatCloser> OpenMat(const std::string& path) {
  // Silences matio's log and HDF5's automatic error printing before opening, since a v7.3 set is
  // an HDF5 file.
  Mat_LogInitFunc("arflow", Quiet);
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  std::unique_ptr<mat_t, MatCloser> mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  if (!mat) throw RecordingError("not a MATLAB file that matio reads (an EEGLAB set is one, of MATLAB's v6, v7 or v7.3)");
  return mat;
}

// The EEG structure, wherever the set keeps its fields.
class EegFields {
 public:
  explicit EegFields(mat_t* mat) : mat_(mat) {
    // Reads only the variable's description first, so a set without EEG isn't loaded in full to
    // find out.
    const Var eeg(Mat_VarReadInfo(mat, "EEG"));
    if (eeg && eeg->class_type == MAT_C_STRUCT) {
      eeg_.reset(Mat_VarRead(mat, "EEG"));
      const std::optional<uint64_t> count = eeg_ ? ElementCount(eeg_.get()) : std::nullopt;
      // A structure of exactly one element is required; a null result covers a read that failed,
      // for instance against the cap LimitMemory set.
      if (!eeg_ || eeg_->class_type != MAT_C_STRUCT || count != 1) {
        throw RecordingError("matio can't read the variable EEG as one structure: it is broken, or asks for more "
                             "memory than a set of this size can need");
      }
    } else if (!Get("srate") || !Get("data")) {
      throw RecordingError("not an EEGLAB set: it holds neither a structure EEG nor EEGLAB's fields srate and data");
    }
  }

  // The field, or null when the set has none of that name.
  matvar_t* Get(const char* name) {
    // In the nested layout the field belongs to eeg_'s only element, so the caller must not free
    // it.
    if (eeg_) return Mat_VarGetStructFieldByName(eeg_.get(), name, 0);
    // Variables of their own are read once and cached, a missing one as a null entry, so repeated
    // lookups don't read the file again.
    auto [at, added] = variables_.try_emplace(name);
    // The description from Mat_VarReadInfo only tests presence and is freed at once.
    if (added && Var(Mat_VarReadInfo(mat_, name))) at->second.reset(Mat_VarRead(mat_, name));
    return at->second.get();
  }

 private:
  mat_t* mat_;
  Var eeg_;  // in the layout of a variable EEG
  std::map<std::string, Var> variables_;  // in the layout of EEGLAB 2021, as read
};

// A whole number from 1 held by a field of one element; absent where the
// field is missing, when given.
int64_t Count(EegFields& eeg, const char* name, std::optional<int64_t> absent = std::nullopt) {
  const matvar_t* var = eeg.Get(name);
  if (var == nullptr && absent) return *absent;
  const std::optional<Numbers> numbers = Numbers::Of(var);
  const double value = numbers && numbers->size() == 1 ? (*numbers)[0] : 0;
  // Accepts whole numbers from 1 to 2^40. A missing field without a default, a value that is not a
  // number, or an array of other than one element all read as 0 and fail.
  if (!(value >= 1 && value <= 0x1p40 && value == std::trunc(value))) {
    throw RecordingError(std::string("EEG.") + name + (var == nullptr ? " is missing" : " is not a whole number from 1"));
  }
  return static_cast<int64_t>(value);
}

class EeglabReader : public RecordingReader {
 public:
  explicit EeglabReader(const std::string& path) : mat_(OpenMat(path)), eeg_(mat_.get()) {
    channels_ = Count(eeg_, "nbchan");
    points_ = Count(eeg_, "pnts");
    trials_ = Count(eeg_, "trials", 1);
    // Keeps nbchan x pnts x trials x 4, the byte count of an .fdt, within int64_t; 64 channels and
    // 10 trials allow up to about 3.6 x 10^15 points.
    if (points_ > std::numeric_limits<int64_t>::max() / 4 / trials_ / channels_) {
      throw RecordingError("EEG.nbchan x pnts x trials is too large a number of samples");
    }
    const std::optional<Numbers> srate = Numbers::Of(eeg_.Get("srate"));
    const double rate = srate && srate->size() == 1 ? (*srate)[0] : 0;
    // The negated test also refuses NaN.
    if (!(rate > 0 && std::isfinite(rate))) throw RecordingError("EEG.srate is not a positive number of Hz");

    described_.format = "eeglab";
    // A continuous set leaves trial_lengths empty; an epoched one lists pnts for each trial.
    if (trials_ > 1) described_.trial_lengths.assign(static_cast<std::size_t>(trials_), points_);
    // Channels are described before any sample can be read, since Checked names the channel of a
    // bad sample.
    DescribeChannels(rate);
    DescribeEvents();
    TakeData(path);
  }

  const RecordingHeader& header() const override { return described_; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    // A selection with no samples or no channels leaves X as created and touches neither source.
    if (selection.count == 0 || selection.channels.empty()) return;
    if (fdt_) {
      ReadFdt(selection, X);
      return;
    }
    // TakeData already checked that data_ holds nbchan x pnts x trials numbers, so Of can't fail
    // here.
    const Numbers numbers = *Numbers::Of(data_);
    for (int64_t s = 0; s < selection.count; ++s) {
      const PVector& row = X[static_cast<int32_t>(s) + 1];
      const auto sample = static_cast<uint64_t>(selection.first + s);
      for (std::size_t j = 0; j < selection.channels.size(); ++j) {
        const int32_t k = selection.channels[j];
        // The array is column-major with channels first, so channel k of sample s is element k + s
        // nbchan; trials follow one another, so a sample index runs across all of them: channel 3
        // of sample 10 in 64 channels is element 643.
        row[static_cast<int32_t>(j) + 1] = Checked(numbers[k + sample * channels_], k, sample);
      }
    }
  }

 private:
  void DescribeChannels(double rate) {
    matvar_t* chanlocs = eeg_.Get("chanlocs");
    // A missing chanlocs counts as empty and leads to generated names.
    const std::optional<uint64_t> count = chanlocs ? ElementCount(chanlocs) : std::optional<uint64_t>(0);
    if (!count) throw RecordingError("matio can't read EEG.chanlocs");
    if (*count > 0 && (chanlocs->class_type != MAT_C_STRUCT || *count != static_cast<uint64_t>(channels_))) {
      throw RecordingError("EEG.chanlocs holds " + std::to_string(*count) +
                           (chanlocs->class_type == MAT_C_STRUCT ? " channels" : " elements that are not channels") +
                           " for EEG.nbchan " + std::to_string(channels_));
    }
    for (int64_t k = 0; k < channels_; ++k) {
      ChannelHeader channel{"", rate, points_ * trials_, kEeglabUnit, ""};
      std::string type;
      if (*count == 0) {
        char name[32];
        // Channels without chanlocs get the names EEG 000, EEG 001 and so on, numbered from 0.
        std::snprintf(name, sizeof name, "EEG %03lld", static_cast<long long>(k));
        channel.name = name;
      } else {
        // labels is required for every channel; type is optional, and an unreadable one counts as
        // none.
        const std::optional<std::string> label = TextOf(Mat_VarGetStructFieldByName(chanlocs, "labels", k));
        if (!label) throw RecordingError("EEG.chanlocs(" + std::to_string(k + 1) + ").labels is not a line of text");
        channel.name = *label;
        type = TextOf(Mat_VarGetStructFieldByName(chanlocs, "type", k)).value_or("");
      }
      channel.type = TypeOf(channel.name, type);
      described_.channels.push_back(std::move(channel));
    }
  }

  void DescribeEvents() {
    matvar_t* events = eeg_.Get("event");
    if (events == nullptr) return;
    const std::optional<uint64_t> count = ElementCount(events);
    if (!count) throw RecordingError("matio can't read EEG.event");
    // An empty event array, like a missing one, gives no events.
    if (*count == 0) return;
    if (events->class_type != MAT_C_STRUCT) throw RecordingError("EEG.event is not a structure of events");
    for (uint64_t e = 0; e < *count; ++e) {
      const std::string where = "EEG.event(" + std::to_string(e + 1) + ")";
      RecordingEvent event;
      const matvar_t* type = Mat_VarGetStructFieldByName(events, "type", e);
      const std::optional<Numbers> code = Numbers::Of(type);
      // A text type gives the description as it is, and a single number gives its Python-style
      // text; an empty numeric array or no type field leaves the description empty, and anything
      // else is refused.
      if (const std::optional<std::string> text = TextOf(type)) {
        event.description = *text;
      } else if (code && code->size() == 1) {
        event.description = code->Text(0);
      } else if (type != nullptr && !(code && code->size() == 0)) {
        throw RecordingError(where + ".type is neither text nor a number");
      }
      const std::optional<Numbers> latency = Numbers::Of(Mat_VarGetStructFieldByName(events, "latency", e));
      if (!latency || latency->size() != 1 || !std::isfinite((*latency)[0])) {
        throw RecordingError(where + ".latency is not a number of samples");
      }
      // EEGLAB's latencies count from 1 and may be fractional: 101.5 becomes 100.5 and rounds to
      // 100.
      event.onset = RoundedSample((*latency)[0] - 1);
      const std::optional<Numbers> duration = Numbers::Of(Mat_VarGetStructFieldByName(events, "duration", e));
      // A missing or non-finite duration leaves the event's duration as RecordingEvent initialises
      // it; a negative one becomes 0.
      if (duration && duration->size() == 1 && std::isfinite((*duration)[0])) {
        event.duration = std::max<int64_t>(0, RoundedSample((*duration)[0]));
      }
      described_.events.push_back(std::move(event));
    }
  }

  void TakeData(const std::string& path) {
    const matvar_t* data = eeg_.Get("data");
    if (data == nullptr) throw RecordingError("EEG.data is missing");
    // Fits in int64_t by the constructor's check on the product.
    const auto values = static_cast<uint64_t>(channels_ * points_ * trials_);
    // A text field names the .fdt that holds the samples; numbers are the samples themselves.
    if (const std::optional<std::string> name = TextOf(data)) {
      OpenFdt(path, *name, values);
      return;
    }
    const std::optional<Numbers> numbers = Numbers::Of(data);
    if (!numbers) throw RecordingError("EEG.data is neither real numbers nor the name of an .fdt file");
    // MATLAB drops trailing dimensions of 1, and an epoched set may come
    // as nbchan x pnts x trials or as nbchan x (pnts trials).
    const bool shaped = data->rank >= 2 && data->dims[0] == static_cast<std::size_t>(channels_) &&
                        (data->rank == 2 || (data->rank == 3 && data->dims[1] == static_cast<std::size_t>(points_)));
    // With nbchan 32, pnts 500 and trials 4, shapes of 32 x 2000 and 32 x 500 x 4 pass, and the
    // count check refuses any other size.
    if (!shaped || numbers->size() != values) {
      std::string dims;
      for (int k = 0; k < data->rank; ++k) dims += (k == 0 ? "" : " x ") + std::to_string(data->dims[k]);
      throw RecordingError("EEG.data holds " + dims + " numbers, not nbchan x pnts" +
                           (trials_ > 1 ? " x trials (" : " (") + std::to_string(channels_) + " x " +
                           std::to_string(points_) + (trials_ > 1 ? " x " + std::to_string(trials_) : std::string()) +
                           ")");
    }
    // The samples stay in memory as matio read them.
    data_ = data;
  }

  void OpenFdt(const std::string& path, const std::string& name, uint64_t values) {
    const std::string extension = Lowercase(std::filesystem::path(name).extension().string());
    if (extension == ".dat") {
      throw RecordingError("EEG.data names " + Quoted(name) + ", a .dat file of the EEGLAB of before 2006; save the "
                           "set again in a recent EEGLAB, which writes an .fdt");
    }
    if (extension != ".fdt") throw RecordingError("EEG.data names " + Quoted(name) + ", which is not an .fdt file");
    // The name is taken relative to the set's directory.
    std::filesystem::path fdt = std::filesystem::path(path).parent_path() / name;
    std::error_code ignored;
    if (!std::filesystem::exists(fdt, ignored)) {
      // As MNE: a set renamed on disk keeps the old name in EEG.data.
      const std::filesystem::path beside = std::filesystem::path(path).replace_extension(".fdt");
      if (!std::filesystem::exists(beside, ignored)) {
        throw RecordingError("the data file " + Quoted(name) + " that EEG.data names is not beside the set, nor is " +
                             Quoted(beside.filename().string()));
      }
      fdt = beside;
    }
    fdt_name_ = fdt.filename().string();
    fdt_.reset(std::fopen(fdt.c_str(), "rb"));
    if (!fdt_) throw RecordingError("the data file \"" + fdt_name_ + "\" can't be opened: " + std::strerror(errno));
    // The stream is left at its end; ReadFdt seeks before reading.
    const int64_t size = fseeko(fdt_.get(), 0, SEEK_END) == 0 ? ftello(fdt_.get()) : -1;
    // Exactly 4 bytes of float32 for every value: 32 x 2000 values need 256000 bytes.
    if (size < 0 || static_cast<uint64_t>(size) != values * 4) {
      throw RecordingError("the data file \"" + fdt_name_ + "\" holds " + std::to_string(size) + " bytes, not the " +
                           std::to_string(values * 4) + " of " + std::to_string(channels_) + " channels x " +
                           std::to_string(points_ * trials_) +
                           " samples of float32: it is cut short or the set is wrong");
    }
  }

  void ReadFdt(const RecordingSelection& selection, Matrix& X) {
    // The .fdt holds all channels of a sample together, so a row is nbchan floats, and whole rows
    // are read even when few channels are selected.
    const std::size_t row_bytes = static_cast<std::size_t>(channels_) * 4;
    const int64_t block_rows = std::max<int64_t>(1, static_cast<int64_t>(kBlockBytes / row_bytes));
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min(block_rows, selection.count)) * row_bytes);
    // selection.first is a sample index across all trials, so the seek reaches its row directly.
    if (fseeko(fdt_.get(), selection.first * static_cast<int64_t>(row_bytes), SEEK_SET) != 0) Unreadable();
    for (int64_t row = 0; row < selection.count; row += block_rows) {
      const int64_t rows = std::min(block_rows, selection.count - row);
      const std::size_t bytes = static_cast<std::size_t>(rows) * row_bytes;
      if (std::fread(block.data(), 1, bytes, fdt_.get()) != bytes) Unreadable();
      for (int64_t r = 0; r < rows; ++r) {
        const PVector& values = X[static_cast<int32_t>(row + r) + 1];
        for (std::size_t j = 0; j < selection.channels.size(); ++j) {
          const int32_t k = selection.channels[j];
          const unsigned char* p = block.data() + static_cast<std::size_t>(r) * row_bytes + static_cast<std::size_t>(k) * 4;
          // Little-endian, whatever the machine.
          const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
          float value;
          std::memcpy(&value, &bits, sizeof value);
          // The sample index in the message counts across trials and from 1.
          values[static_cast<int32_t>(j) + 1] = Checked(value, k, static_cast<uint64_t>(selection.first + row + r));
        }
      }
    }
  }

  // Refuses NaN and infinities, naming the channel and the sample counted from 1.
  double Checked(double value, int32_t k, uint64_t sample) const {
    if (!std::isfinite(value)) {
      throw RecordingError("channel " + described_.channels[k].name + ", sample " + std::to_string(sample + 1) +
                           ": not a finite number");
    }
    return value;
  }

  // errno is reported only when the stream's error flag is set; otherwise the short read means the
  // .fdt ended.
  [[noreturn]] void Unreadable() const {
    throw RecordingError("can't read the data file \"" + fdt_name_ + "\": " +
                         std::string(std::ferror(fdt_.get()) ? std::strerror(errno) : "it ends early"));
  }

  // Declared first, so it is built before eeg_, which reads from it, and destroyed after it.
  std::unique_ptr<mat_t, MatCloser> mat_;
  EegFields eeg_;
  int64_t channels_ = 0;
  int64_t points_ = 0;
  int64_t trials_ = 1;
  RecordingHeader described_;
  // The samples: inside the set, as matio read them (a field of eeg_), or
  // in the .fdt.
  const matvar_t* data_ = nullptr;
  // Null when the samples are inside the set; Read uses it to choose the source.
  File fdt_;
  std::string fdt_name_;
};

}  // namespace

// LimitMemory comes first so that the cap covers matio's reading of the set; the cap stays on this
// whole process.
std::unique_ptr<RecordingReader> OpenEeglabInThisProcess(const std::string& path) {
  LimitMemory(path);
  return std::make_unique<EeglabReader>(path);
}

}  // namespace arflow
