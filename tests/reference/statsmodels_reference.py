"""The order table, the whiteness test and the stability of arflow-cli
against statsmodels, on simulated files.

Usage: statsmodels_reference.py ARFLOW_CLI

Each file is a stable vector autoregression of NV series and order P with
random coefficients. arflow-cli chooses the order with --order auto; its
NAME-model.json must agree with

  VAR(x - x.mean(0)).select_order(PMAX, trend='n')        every criterion within 1e-9
                                                           relative, the same choices
  VAR(x - x.mean(0)).fit(order, trend='n').test_whiteness(nlags=H, adjusted=...)
                                                           statistic within 1e-6 relative,
                                                           p-value within 1e-6
  numpy.linalg.eigvals of the companion matrix             largest modulus within 1e-9
                                                           relative

Exits 77 (skipped) when statsmodels is missing.
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

try:
    import numpy as np
    from statsmodels.tsa.api import VAR
except ImportError as missing:
    print(f"skipped: {missing}; scripts/install-dependencies.sh installs python3-statsmodels")
    sys.exit(77)

CRITERIA = {"aic": "aic", "bic": "bic", "hq": "hqic", "fpe": "fpe"}

# (series, order of the model that makes the data, samples, largest order compared)
CASES = [(2, 1, 800, 6), (2, 4, 3000, 8), (3, 2, 1500, 10), (5, 3, 2000, 8), (8, 2, 2500, 5), (12, 1, 3000, 3)]


def stable_model(rng, nv, p):
    """Random A_1..A_P whose companion matrix has spectral radius 0.9."""
    coefs = rng.normal(scale=0.3, size=(p, nv, nv))
    companion = np.zeros((nv * p, nv * p))
    companion[:nv] = np.hstack(list(coefs))
    companion[nv:, :-nv] = np.eye(nv * (p - 1))
    radius = np.abs(np.linalg.eigvals(companion)).max()
    scale = 0.9 / radius
    return np.array([a * scale ** (k + 1) for k, a in enumerate(coefs)])


def simulate(rng, coefs, nt):
    p, nv, _ = coefs.shape
    x = np.zeros((nt + 500, nv))
    noise = rng.normal(size=x.shape)
    for t in range(p, len(x)):
        x[t] = noise[t] + sum(coefs[k] @ x[t - k - 1] for k in range(p))
    return x[500:]


def relative(a, b):
    return abs(a - b) / max(abs(b), 1e-300)


def check(cli, folder, case, rng, failures):
    nv, p, nt, pmax = case
    name = f"var_{nv}_{p}_{nt}"
    path = folder / f"{name}.txt"
    np.savetxt(path, simulate(rng, stable_model(rng, nv, p), nt), fmt="%.17g")
    run = subprocess.run([cli, "--series", str(nv), "--order", "auto", "--max-order", str(pmax),
                          "--freqs", "64", str(path)], capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"{name}: arflow-cli failed: {run.stderr}")
        return
    record = json.loads((folder / f"{name}-model.json").read_text())
    x = np.loadtxt(path)
    x = x - x.mean(0)

    selection = VAR(x).select_order(pmax, trend="n")
    table = record["order_selection"]["table"]
    worst = 0.0
    for row in table:
        for ours, theirs in CRITERIA.items():
            worst = max(worst, relative(row[ours], selection.ics[theirs][row["order"] - 1]))
    if len(table) != pmax or worst > 1e-9:
        failures.append(f"{name}: {len(table)} orders, criteria differ by {worst:.2e} relative")
    for ours, theirs in CRITERIA.items():
        if record["order_selection"]["chosen"][ours] != selection.selected_orders[theirs]:
            failures.append(f"{name}: {ours} chose {record['order_selection']['chosen'][ours]}, "
                            f"statsmodels {selection.selected_orders[theirs]}")

    order = record["order"]
    fit = VAR(x).fit(order, trend="n")
    whiteness = record["whiteness"]
    for adjusted, statistic, p_value in ((False, "q", "p_value"), (True, "q_adjusted", "p_value_adjusted")):
        test = fit.test_whiteness(nlags=whiteness["lags"], adjusted=adjusted)
        if relative(whiteness[statistic], test.test_statistic) > 1e-6 or abs(whiteness[p_value] - test.pvalue) > 1e-6:
            failures.append(f"{name}: whiteness (adjusted={adjusted}) {whiteness[statistic]}, p {whiteness[p_value]}"
                            f" against {test.test_statistic}, p {test.pvalue}")
        if test.df != whiteness["df"]:
            failures.append(f"{name}: whiteness df {whiteness['df']} against {test.df}")

    companion = np.zeros((nv * order, nv * order))
    companion[:nv] = np.hstack(list(fit.coefs))
    companion[nv:, :-nv] = np.eye(nv * (order - 1))
    largest = np.abs(np.linalg.eigvals(companion)).max()
    if relative(record["stability"]["largest_modulus"], largest) > 1e-9:
        failures.append(f"{name}: largest modulus {record['stability']['largest_modulus']} against {largest}")
    print(f"{name}: order {order}, criteria within {worst:.1e}, whiteness p {whiteness['p_value']:.3f}")


def main():
    cli = sys.argv[1]
    rng = np.random.default_rng(2026)
    failures = []
    with tempfile.TemporaryDirectory(prefix="arflow-statsmodels-") as folder:
        for case in CASES:
            check(cli, Path(folder), case, rng, failures)
    for failure in failures:
        print("FAILED", failure)
    print(f"{len(CASES) - len({f.split(':')[0] for f in failures})} passed, "
          f"{len({f.split(':')[0] for f in failures})} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
