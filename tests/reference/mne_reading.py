"""A recording as MNE reads it, for the reader tests to compare with.

Usage: mne_reading.py FILE

Prints one JSON object: the channel names, the rate, each channel's unit as
the file gives it, the samples (channels x samples) in that unit (the codes
of a stimulus channel as they are), the
annotations (onset and duration in samples, description), the events of
events_from_annotations (sample and code, with the codes' names), and those
of find_events(consecutive=True) on the stimulus channels (sample and code).

An EEGLAB set is read by read_raw_eeglab, or read_epochs_eeglab when it
holds epochs: their trials one after another are the samples, MNE's
annotations of the set (read_annotations) its annotations, and those put on
the joined samples give events_from_annotations. EEGLAB keeps µV, so the
unit is µV.

Exits 77 when MNE is missing.
"""

import json
import sys

try:
    import mne
    import numpy as np
except ImportError:
    sys.exit(77)

# MNE keeps voltages in volts; the files give them in these.
VOLTS_PER_UNIT = {"V": 1.0, "mV": 1e-3, "µV": 1e-6, "uV": 1e-6, "nV": 1e-9}


def read(path):
    """The recording as MNE reads it, and each channel's unit."""
    if not path.endswith(".set"):
        raw = mne.io.read_raw(path, preload=True, verbose="error")
        return raw, [raw._orig_units.get(name, "") for name in raw.ch_names]
    try:
        raw = mne.io.read_raw_eeglab(path, preload=True, verbose="error")
    except TypeError:  # "The number of trials is 3. It must be 1 for raw files."
        epochs = mne.read_epochs_eeglab(path, verbose="error")
        raw = mne.io.RawArray(np.concatenate(list(epochs.get_data()), axis=1), epochs.info, verbose="error")
        raw.set_annotations(mne.read_annotations(path))
    return raw, ["µV"] * len(raw.ch_names)


def main(path):
    raw, units = read(path)
    rate = raw.info["sfreq"]
    data = raw.get_data()
    # A stimulus channel holds codes, whatever unit its file gives.
    scales = [1.0 if kind == "stim" else VOLTS_PER_UNIT.get(unit, 1.0)
              for kind, unit in zip(raw.get_channel_types(), units)]
    in_unit = [list(row / scale) for row, scale in zip(data, scales)]
    annotations = [
        {"onset": round(a["onset"] * rate), "duration": round(a["duration"] * rate), "description": a["description"]}
        for a in raw.annotations
    ]
    events, codes = mne.events_from_annotations(raw, verbose="error")
    stim = mne.pick_types(raw.info, stim=True)
    stim_events = []
    if len(stim):
        found = mne.find_events(raw, consecutive=True, shortest_event=1, verbose="error")
        stim_events = [[int(e[0]), int(e[2])] for e in found]
    print(json.dumps({
        "channels": raw.ch_names,
        "rate": rate,
        "units": units,
        "data": in_unit,
        "annotations": annotations,
        "events": [[int(e[0]), int(e[2])] for e in events],
        "codes": codes,
        "stim_events": stim_events,
    }))


if __name__ == "__main__":
    main(sys.argv[1])
