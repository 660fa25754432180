"""Writes a small EEGLAB set for the reader tests, as EEGLAB saves one.

Usage: eeglab_set.py VERSION LAYOUT DATA TRIALS PATH [CHANGE]

VERSION is v6 (MATLAB's -v6: the v5 format, uncompressed), v7 (v5,
compressed) through scipy.io.savemat, or v7.3 (HDF5) through h5py; LAYOUT is
struct (the fields inside a variable EEG, as EEGLAB has long saved them) or
top (each field a variable of its own, as EEGLAB 2021 saves them); DATA is
set (the samples inside the .set) or fdt (in PATH's .fdt beside it, float32,
channels x samples); TRIALS is 1 for a continuous set, more for an epoched
one. The content depends on TRIALS alone, so that sets of every version and
layout hold the same recording: 4 channels at 250 Hz (Fp1 and Cz of type
EEG, HEOG of type EOG, one with no type), float32 samples of many
magnitudes, and events with text and numeric types, fractional latencies and
durations. CHANGE breaks the set for the refusals: no-srate, zero-srate,
short-data (a sample fewer than pnts), no-latency (the events without
latencies), short-chanlocs (a channel name fewer than nbchan).

Exits 77 when scipy or h5py is missing.
"""

import sys

try:
    import numpy as np
    import scipy.io
except ImportError:
    sys.exit(77)

LABELS = ["Fp1", "Cz", "HEOG", "x 1"]
TYPES = ["EEG", "EEG", "EOG", ""]
RATE = 250.0


def content(trials):
    """The EEG structure's fields, in EEGLAB's order, as Python values."""
    points = 300 if trials == 1 else 50
    rng = np.random.default_rng(23)
    data = (rng.standard_normal((len(LABELS), points, trials)) * np.logspace(-3, 4, len(LABELS))[:, None, None])
    data = data.astype(np.float32)
    data[0, 0, 0] = np.float32(3.0e38)
    if trials == 1:
        data = data[:, :, 0]
    # Text types and a numeric one, latencies from 1 (the first sample),
    # fractional ones that round up and down.
    if trials == 1:
        events = [("square", 1.0, 0.0), ("rt", 20.3, 5.0), (7.0, 101.7, 0.0), ("boundary", 150.0, 2.4),
                  ("square", 299.0, 0.0)]
    else:
        events = [("square", 1 + k * points + 10.0, 0.0) for k in range(trials)] + [("rt", 1 + points + 30.6, 3.0)]
        events.sort(key=lambda e: e[1])
    fields = {
        "setname": "arflow test",
        "nbchan": float(len(LABELS)),
        "trials": float(trials),
        "pnts": float(points),
        "srate": RATE,
        "xmin": 0.0 if trials == 1 else -0.2,
        "xmax": (points - 1) / RATE + (0.0 if trials == 1 else -0.2),
        "data": data,
        "chanlocs": [{"labels": name, "type": kind, "X": float(k), "Y": 1.0, "Z": 2.0}
                     for k, (name, kind) in enumerate(zip(LABELS, TYPES))],
        "event": [{"type": kind, "latency": latency, "duration": duration}
                  for kind, latency, duration in events],
    }
    if trials > 1:
        for event in fields["event"]:
            event["epoch"] = float(int((event["latency"] - 1) // points) + 1)
        fields["epoch"] = [{"event": float(k + 1), "eventtype": "square"} for k in range(trials)]
        # The epoch of the "rt" event names both of its events.
        second = next(k for k, e in enumerate(fields["event"]) if e["type"] == "rt")
        fields["epoch"][1] = {"event": np.array([second, second + 1], dtype=float), "eventtype": ["square", "rt"]}
    return fields


# --- MATLAB v5 through scipy ---

def struct_array(records):
    """A 1 x N struct array of the dicts, all with the same fields."""
    names = list(records[0])
    array = np.empty((1, len(records)), dtype=[(name, object) for name in names])
    for k, record in enumerate(records):
        for name in names:
            array[0, k][name] = v5_value(record[name])
    return array


def v5_value(value):
    if isinstance(value, list) and value and isinstance(value[0], dict):
        return struct_array(value)
    if isinstance(value, list):
        cells = np.empty((1, len(value)), dtype=object)
        for k, item in enumerate(value):
            cells[0, k] = v5_value(item)
        return cells
    if isinstance(value, str) and value == "":
        return np.zeros((0, 0))  # EEGLAB leaves an absent type as []
    return value


def write_v5(path, fields, layout, compressed):
    values = {name: v5_value(value) for name, value in fields.items()}
    scipy.io.savemat(path, values if layout == "top" else {"EEG": values}, format="5", do_compression=compressed,
                     oned_as="row")


# --- MATLAB v7.3 through h5py, as MATLAB writes it ---

def write_v73(path, fields, layout):
    try:
        import h5py
    except ImportError:
        sys.exit(77)

    # MATLAB keeps the values that struct arrays and cells refer to in #refs#.
    with h5py.File(path, "w", userblock_size=512, libver="earliest") as f:
        refs = f.create_group("#refs#")
        counter = [0]

        def referenced(value):
            counter[0] += 1
            name = f"r{counter[0]}"
            put(refs, name, value)
            return refs[name].ref

        def mark(node, cls):
            # A null-terminated string, as MATLAB writes it: matio reads the
            # class through a null-terminated type of the attribute's size,
            # which would cut the last letter of h5py's null-padded one.
            text = h5py.h5t.C_S1.copy()
            text.set_size(len(cls))
            text.set_strpad(h5py.h5t.STR_NULLTERM)
            attribute = h5py.h5a.create(node.id, b"MATLAB_class", text, h5py.h5s.create(h5py.h5s.SCALAR))
            attribute.write(np.array(cls.encode(), dtype=f"S{len(cls)}"), mtype=text)

        def put(group, name, value):
            if isinstance(value, dict):
                sub = group.create_group(name)
                mark(sub, "struct")
                for field, item in value.items():
                    put(sub, field, item)
                sub.attrs["MATLAB_fields"] = np.array([np.frombuffer(k.encode(), dtype="S1") for k in value],
                                                      dtype=h5py.vlen_dtype(np.dtype("S1")))
            elif isinstance(value, list) and value and isinstance(value[0], dict):
                sub = group.create_group(name)
                mark(sub, "struct")
                for field in value[0]:
                    refs_of = np.array([[referenced(record[field])] for record in value], dtype=h5py.ref_dtype)
                    sub.create_dataset(field, data=refs_of)
                sub.attrs["MATLAB_fields"] = np.array([np.frombuffer(k.encode(), dtype="S1") for k in value[0]],
                                                      dtype=h5py.vlen_dtype(np.dtype("S1")))
            elif isinstance(value, list):
                cells = np.array([[referenced(item)] for item in value], dtype=h5py.ref_dtype)
                mark(group.create_dataset(name, data=cells), "cell")
            elif isinstance(value, str) and value == "":
                empty = group.create_dataset(name, data=np.array([0, 0], dtype=np.uint64))
                mark(empty, "double")
                empty.attrs.create("MATLAB_empty", np.uint8(1))
            elif isinstance(value, str):
                # A 1 x n char: n x 1 in HDF5, whose dimensions are MATLAB's reversed.
                chars = np.array([[ord(c)] for c in value], dtype=np.uint16)
                dataset = group.create_dataset(name, data=chars)
                mark(dataset, "char")
                dataset.attrs.create("MATLAB_int_decode", np.int32(2))
            else:
                array = np.asarray(value)
                cls = {np.dtype(np.float64): "double", np.dtype(np.float32): "single"}[array.dtype]
                array = array.reshape(array.shape + (1,) * (2 - array.ndim)) if array.ndim < 2 else array
                mark(group.create_dataset(name, data=array.T), cls)

        if layout == "top":
            for name, value in fields.items():
                put(f, name, value)
        else:
            put(f, "EEG", fields)

    # The first 128 bytes of the user block: MATLAB's text, the version 0x0200
    # and the byte order mark "IM".
    text = b"MATLAB 7.3 MAT-file, Platform: GLNXA64, Created on: Mon Jan  1 00:00:00 2024 HDF5 schema 1.00 ."
    with open(path, "r+b") as f:
        f.write(text.ljust(116, b" ") + b"\0" * 8 + b"\x00\x02" + b"IM")


def change(fields, what):
    if what == "no-srate":
        del fields["srate"]
    elif what == "zero-srate":
        fields["srate"] = 0.0
    elif what == "short-data":
        fields["data"] = fields["data"][:, :-1]
    elif what == "no-latency":
        for event in fields["event"]:
            del event["latency"]
    elif what == "short-chanlocs":
        fields["chanlocs"] = fields["chanlocs"][:-1]
    elif what:
        raise ValueError(f"no change {what}")


def main(version, layout, data, trials, path, what=""):
    fields = content(int(trials))
    change(fields, what)
    if data == "fdt":
        fdt = path[: -len(".set")] + ".fdt"
        samples = fields["data"]
        # Channels x samples in MATLAB's order: every channel of a sample,
        # then the next sample; the trials one after another.
        np.asarray(samples, dtype="<f4").ravel(order="F").tofile(fdt)
        fields["data"] = fdt.rsplit("/", 1)[-1]
    if version == "v7.3":
        write_v73(path, fields, layout)
    else:
        write_v5(path, fields, layout, compressed=version == "v7")


if __name__ == "__main__":
    main(*sys.argv[1:])
