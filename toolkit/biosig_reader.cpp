#include "toolkit/biosig_reader.h"

#include <biosig.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/channel_type.h"

namespace arflow {

namespace {

// BioSig's functions, from its library, which arflow loads the first time
// it reads a file through it, in its own process before the child starts:
// BioSig and the libraries it brings (DCMTK, libxml2, ICU) cost the start
// of every other run nothing.
struct BiosigFunctions {
  decltype(&::sopen) sopen;
  decltype(&::sread) sread;
  decltype(&::sclose) sclose;
  decltype(&::destructHDR) destructHDR;
  decltype(&::biosig_get_errormsg) biosig_get_errormsg;
  decltype(&::GetFileTypeString) GetFileTypeString;
  decltype(&::PhysDim3) PhysDim3;
};

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) throw RecordingError("BioSig's library " ARFLOW_BIOSIG_LIBRARY " has no " + std::string(name));
  function = reinterpret_cast<Function>(symbol);
}

BiosigFunctions LoadBiosig() {
  void* library = ::dlopen(ARFLOW_BIOSIG_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw RecordingError("can't load BioSig: " + std::string(::dlerror()));
  BiosigFunctions f{};
  Resolve(library, "sopen", f.sopen);
  Resolve(library, "sread", f.sread);
  Resolve(library, "sclose", f.sclose);
  Resolve(library, "destructHDR", f.destructHDR);
  Resolve(library, "biosig_get_errormsg", f.biosig_get_errormsg);
  Resolve(library, "GetFileTypeString", f.GetFileTypeString);
  Resolve(library, "PhysDim3", f.PhysDim3);
  return f;
}

const BiosigFunctions& Biosig() {
  static const BiosigFunctions functions = LoadBiosig();
  return functions;
}

struct HeaderDeleter {
  void operator()(HDRTYPE* hdr) const {
    Biosig().sclose(hdr);
    Biosig().destructHDR(hdr);
  }
};
using Header = std::unique_ptr<HDRTYPE, HeaderDeleter>;

std::string Lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// BioSig's event table: positions from 0 and durations in samples at the
// table's own rate, a type code for each. A code of the file's own
// free-text events (below 256, with a text in BioSig's table of them) is
// described by that text, as the annotation it was; any other by the code
// in decimal, as MNE's read_raw_gdf describes it. The code 0x7fff marks a
// sparse sample, no event.
void DescribeEvents(const HDRTYPE* hdr, std::vector<RecordingEvent>& events) {
  const auto& table = hdr->EVENT;
  if (table.N == 0 || table.POS == nullptr || table.TYP == nullptr) return;
  // The table's positions at the signals' rate.
  const double scale = table.SampleRate > 0 && hdr->SampleRate > 0 && std::isfinite(table.SampleRate)
                           ? hdr->SampleRate / table.SampleRate
                           : 1;
  const auto at_rate = [scale](double samples) {
    return static_cast<int64_t>(std::nearbyint(std::clamp(samples * scale, -0x1p62, 0x1p62)));
  };
  for (uint32_t k = 0; k < table.N; ++k) {
    const uint16_t code = table.TYP[k];
    if (code == 0x7fff) continue;
    RecordingEvent event;
    event.onset = at_rate(table.POS[k]);
    event.duration = table.DUR != nullptr ? at_rate(table.DUR[k]) : 0;
    const bool free_text = code < 256 && code < table.LenCodeDesc && table.CodeDesc != nullptr &&
                           table.CodeDesc[code] != nullptr && *table.CodeDesc[code] != '\0';
    event.description = free_text ? std::string(table.CodeDesc[code]) : std::to_string(code);
    events.push_back(std::move(event));
  }
}

// The header as BioSig read it, the channels kept in the file's order.
struct OpenedHeader {
  RecordingHeader header;
  std::vector<int32_t> biosig_index;  // of each kept channel
};

OpenedHeader Describe(HDRTYPE* hdr) {
  OpenedHeader opened;
  opened.header.format = Lowercase(Biosig().GetFileTypeString(hdr->TYPE));
  const bool rate_known = std::isfinite(hdr->SampleRate) && hdr->SampleRate > 0 && hdr->SPR > 0;
  for (int32_t k = 0; k < hdr->NS; ++k) {
    const CHANNEL_TYPE& channel = hdr->CHANNEL[k];
    // BioSig turns the annotation channels of EDF+ and BDF+ off.
    if (channel.OnOff != 1) continue;
    // The largest digital value of any type BioSig reads scales to a finite
    // number, or the channel is refused.
    if (!std::isfinite(channel.Cal) || !std::isfinite(channel.Off) ||
        !std::isfinite(std::abs(channel.Cal) * 0x1p64 + std::abs(channel.Off))) {
      throw RecordingError("channel " + std::string(channel.Label) +
                           ": its physical and digital ranges give no finite scale");
    }
    ChannelHeader described;
    described.name = channel.Label;
    if (rate_known) described.rate_hz = hdr->SampleRate * channel.SPR / hdr->SPR;
    described.samples = static_cast<int64_t>(channel.SPR) * std::max<int64_t>(hdr->NRec, 0);
    const char* unit = Biosig().PhysDim3(channel.PhysDimCode);
    if (unit != nullptr) described.unit = unit;
    described.type = ChannelTypeOf(described.name, described.unit);
    opened.header.channels.push_back(std::move(described));
    opened.biosig_index.push_back(k);
  }
  DescribeEvents(hdr, opened.header.events);
  return opened;
}

Header OpenHeader(const std::string& path) {
  Header hdr(Biosig().sopen(path.c_str(), "r", nullptr));
  if (!hdr) throw RecordingError("BioSig can't open the file");
  if (hdr->AS.B4C_ERRNUM != B4C_NO_ERROR || hdr->TYPE == unknown || hdr->TYPE == noFile) {
    // BioSig hands over a copy of its message, which is ours to free.
    const std::unique_ptr<char, decltype(&std::free)> why(Biosig().biosig_get_errormsg(hdr.get()), &std::free);
    throw RecordingError(std::string("not a biosignal file that BioSig reads") +
                         (why && *why != '\0' ? ": " + std::string(why.get()) : std::string()));
  }
  return hdr;
}



// Every other format: BioSig reads the selected channels whole.
class WholeReader : public RecordingReader {
 public:
  WholeReader(Header hdr, OpenedHeader opened) : hdr_(std::move(hdr)), opened_(std::move(opened)) {}

  const RecordingHeader& header() const override { return opened_.header; }

  void Read(const RecordingSelection& selection, Matrix& X) override {
    HDRTYPE* hdr = hdr_.get();
    for (int32_t index : selection.channels) {
      if (hdr->CHANNEL[opened_.biosig_index[index]].SPR != hdr->SPR) {
        throw RecordingError("channels sampled below the file's highest rate are read from EDF and BDF files "
                             "only; convert this " + opened_.header.format + " file to one of them first");
      }
    }
    // Only the channels selected are read; BioSig returns them in file order.
    std::vector<int32_t> order(selection.channels.begin(), selection.channels.end());
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (int32_t k = 0; k < hdr->NS; ++k) hdr->CHANNEL[k].OnOff = 0;
    for (int32_t index : order) hdr->CHANNEL[opened_.biosig_index[index]].OnOff = 1;
    hdr->FLAG.ROW_BASED_CHANNELS = 0;
    const std::size_t records = std::max<int64_t>(hdr->NRec, 0);
    if (Biosig().sread(nullptr, 0, records, hdr) != records || hdr->AS.B4C_ERRNUM != B4C_NO_ERROR) {
      throw RecordingError("BioSig can't read the samples: the file is shorter than its header says");
    }
    const std::size_t rows = hdr->data.size[0];
    Create1(static_cast<int32_t>(selection.count), static_cast<int32_t>(selection.channels.size()), X);
    for (std::size_t j = 0; j < selection.channels.size(); ++j) {
      const std::size_t column = std::lower_bound(order.begin(), order.end(), selection.channels[j]) - order.begin();
      const double* values = hdr->data.block + column * rows;
      for (int32_t i = 1; i <= X.NR; ++i) {
        const double value = values[selection.first + i - 1];
        if (!std::isfinite(value)) {
          throw RecordingError("channel " + opened_.header.channels[selection.channels[j]].name + ", sample " +
                               std::to_string(selection.first + i) + ": not a finite number");
        }
        X[i][static_cast<int32_t>(j) + 1] = value;
      }
    }
  }

 private:
  Header hdr_;
  OpenedHeader opened_;
};

}  // namespace

std::unique_ptr<RecordingReader> OpenBiosigInThisProcess(const std::string& path) {
  Header hdr = OpenHeader(path);
  OpenedHeader opened = Describe(hdr.get());
  return std::make_unique<WholeReader>(std::move(hdr), std::move(opened));
}

}  // namespace arflow
