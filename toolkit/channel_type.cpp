/*
 * Derives a channel's type string from its label and unit, and turns a type string into the words
 * the notes use. The label is compared in upper case, in a fixed order: the signal-type prefixes
 * first, then the trigger names, and the unit only when neither matches.
 */
#include "toolkit/channel_type.h"

#include <algorithm>
#include <cctype>

namespace arflow {

namespace {

std::string Uppercase(std::string text) {
  // The cast to unsigned char keeps toupper from getting a negative value for bytes above 127.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}

bool BeginsWithWord(const std::string& label, const std::string& word) {
  // "EEG" and "EEG Fp1" match while "EEGX" does not.
  return label.starts_with(word) && (label.size() == word.size() || label[word.size()] == ' ');
}

}  // namespace

std::string ChannelTypeOf(const std::string& label, const std::string& unit) {
  const std::string upper = Uppercase(label);
  if (BeginsWithWord(upper, "EEG")) return "eeg";
  if (BeginsWithWord(upper, "EOG")) return "eog";
  if (BeginsWithWord(upper, "ECG") || BeginsWithWord(upper, "EKG")) return "ecg";
  if (BeginsWithWord(upper, "EMG")) return "emg";
  // The label is tested before the unit, so "ECG" measured in µV is still "ecg", and any label
  // starting with "STI" is "stim".
  if (upper == "STATUS" || upper == "TRIGGER" || upper.starts_with("STI")) return "stim";
  // The unit must match exactly and is compared without changing its case, so "MV" or "UV" gives
  // "misc".
  for (const char* volts : {"V", "mV", "µV", "uV", "nV"}) {
    if (unit == volts) return "eeg";
  }
  return "misc";
}

bool IsStimulusType(const std::string& type) { return type == "stim"; }

std::string ChannelTypeText(const std::string& type) {
  if (type == "stim") return "trigger channel";
  if (type == "misc") return "channel of another kind";
  return Uppercase(type) + " channel";
}

}  // namespace arflow
