"""arflow: directed connectivity of multichannel time series, in numpy and MNE workflows.

Fit a multivariate autoregressive model by least squares and compute its
isolated effective coherence (iCoh) and generalized partial directed
coherence (gPDC), with the same exact arithmetic as ``arflow-cli``::

    import arflow
    recording = arflow.read("examples/five_series.txt")
    model = arflow.fit(recording, order=3)
    icoh = model.icoh(128)            # icoh[f, i, j]: the influence of j on i
    f = model.frequencies(128)

The functions: :func:`fit`, :func:`fit_windows`, :func:`select_order`, :func:`read`, :func:`read_raw`, :func:`from_mne`.
"""

from ._checks import GrangerCausality, MeasureSignificance, Significance, Stability, SurrogateSignificance, Whiteness
from ._core import __version__
from ._model import Model, fit
from ._order import OrderSelection, select_order
from ._recording import Event, Recording, from_mne, read, read_raw
from ._warnings import (
    EventChannelWarning,
    FastFitDigitsWarning,
    FewObservationsWarning,
    ModelWarning,
    OrderAtLargestWarning,
    OrderSearchStoppedWarning,
    ResidualsNotWhiteWarning,
    UnstableModelWarning,
)
from ._windows import WindowModels, fit_windows

__all__ = [
    "Event",
    "EventChannelWarning",
    "FastFitDigitsWarning",
    "FewObservationsWarning",
    "GrangerCausality",
    "MeasureSignificance",
    "Model",
    "ModelWarning",
    "OrderAtLargestWarning",
    "OrderSearchStoppedWarning",
    "Recording",
    "ResidualsNotWhiteWarning",
    "Significance",
    "Stability",
    "SurrogateSignificance",
    "UnstableModelWarning",
    "Whiteness",
    "WindowModels",
    "__version__",
    "fit",
    "fit_windows",
    "from_mne",
    "read",
    "read_raw",
    "select_order",
]
