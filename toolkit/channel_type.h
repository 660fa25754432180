#pragma once

// What a channel of a recording measures, as far as its file tells: the
// signal type that EDF+ puts before the label ("EEG Fp1-Ref", "ECG"), the
// trigger channels of BDF ("Status") and of other recorders ("TRIGGER"),
// and otherwise the unit.

#include <string>

namespace arflow {

// "eeg", "eog", "ecg", "emg", "stim" or "misc". A label that is, or begins
// with, EEG, EOG, ECG (or EKG) or EMG followed by a blank or nothing has
// that type; "Status", "Trigger" and "STI..." (in any case) are "stim"; any
// other channel in volts (V, mV, µV, uV, nV) is "eeg", and the rest "misc".
std::string ChannelTypeOf(const std::string& label, const std::string& unit);

// True for the channels no analysis takes unless it is asked for them.
bool IsStimulusType(const std::string& type);

// How the notes name a type: "trigger channel", "EEG channel", ...
std::string ChannelTypeText(const std::string& type);

}  // namespace arflow
