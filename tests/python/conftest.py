"""Shared fixtures: the bundled example, arflow-cli's results for it, and readers of its files."""

from __future__ import annotations

import json
import os
import subprocess
from decimal import ROUND_HALF_UP, Decimal
from pathlib import Path

import numpy as np
import pytest

EXAMPLE = Path(os.environ["ARFLOW_EXAMPLE"])
CLI = os.environ["ARFLOW_CLI"]


@pytest.fixture(scope="session")
def example() -> Path:
    return EXAMPLE


@pytest.fixture(scope="session")
def example_samples() -> np.ndarray:
    return np.loadtxt(EXAMPLE)


def run_cli(outdir: Path, *options: str) -> Path:
    """Runs arflow-cli on the example into outdir; the base of the result names."""
    subprocess.run([CLI, "--series", "5", "--outdir", str(outdir), *options, str(EXAMPLE)], check=True,
                   capture_output=True)
    return outdir / EXAMPLE.stem


@pytest.fixture(scope="session")
def cli_results(tmp_path_factory: pytest.TempPathFactory) -> Path:
    """arflow-cli's results for the example at order 3 and 128 frequencies."""
    return run_cli(tmp_path_factory.mktemp("cli"), "--order", "3", "--freqs", "128", "--csv")


def value_text(value: float) -> Decimal:
    """The number that the result files write for a value: eight significant digits, rounded half away
    from zero after a raise of 2.2204460493E-16 relative."""
    raised = Decimal(value) * (1 + Decimal("2.2204460493E-16"))
    if raised == 0:
        return Decimal(0)
    return raised.quantize(Decimal(1).scaleb(raised.adjusted() - 7), rounding=ROUND_HALF_UP)


def assert_written_as(values: np.ndarray, tokens: list[str]) -> None:
    assert len(tokens) == values.size
    for value, token in zip(values.ravel(), tokens):
        assert value_text(float(value)) == Decimal(token), (value, token)


def model_file_tokens(base: Path) -> list[str]:
    return Path(f"{base}-Noisevar-ARcoeff.txt").read_text(encoding="latin-1").split()


def table(base: Path, measure: str) -> tuple[list[str], list[list[str]]]:
    """The pair labels and the value fields of each line of a table."""
    header, *lines = Path(f"{base}-{measure}.txt").read_bytes().decode("latin-1").split("\r\n")[:-1]
    return header.split(), [line.split() for line in lines]


def model_record(base: Path) -> dict:
    return json.loads(Path(f"{base}-model.json").read_text())
