"""The warnings of a questionable model, one category per kind.

Each is raised with ``warnings.warn`` and is also a ``RuntimeWarning``, so
that ``warnings.simplefilter("error", arflow.ModelWarning)`` refuses every
questionable model, as ``arflow-cli --strict`` does.
"""

from __future__ import annotations

import warnings


class ModelWarning(RuntimeWarning):
    """A model that the analysis goes on with, but that may not be trusted."""


class OrderAtLargestWarning(ModelWarning):
    """The order chosen is the largest compared: compare larger orders."""


class OrderSearchStoppedWarning(ModelWarning):
    """The order search stopped early: an order could not be estimated."""


class UnstableModelWarning(ModelWarning):
    """The model is not stable: an eigenvalue's modulus is at least 1."""


class ResidualsNotWhiteWarning(ModelWarning):
    """The residuals are not white: adjusted portmanteau p below 0.01."""


class FewObservationsWarning(ModelWarning):
    """Fewer than 10 samples per coefficient: N / (NV P) below 10."""


class EventChannelWarning(ModelWarning):
    """A trigger, stimulus or annotation channel is among the series."""


class FastFitDigitsWarning(ModelWarning):
    """The fast fit's estimated relative error exceeds 1e-6."""


_CATEGORIES: dict[str, type[ModelWarning]] = {
    "order_at_largest": OrderAtLargestWarning,
    "order_search_stopped": OrderSearchStoppedWarning,
    "unstable": UnstableModelWarning,
    "residuals_not_white": ResidualsNotWhiteWarning,
    "few_observations": FewObservationsWarning,
    "event_channel": EventChannelWarning,
    "fast_fit_digits": FastFitDigitsWarning,
}


def warn_all(found: list[tuple[str, str]], stacklevel: int) -> None:
    """Raises each (code, message) of the analysis in its category."""
    for code, message in found:
        warnings.warn(message, _CATEGORIES[code], stacklevel=stacklevel + 1)
