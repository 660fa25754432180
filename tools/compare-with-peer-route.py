#!/usr/bin/python3
"""Times arflow-cli against the peer route (tools/peer_route.py: pandas,
statsmodels, numpy) on the same sample files, whole processes, wall time, and
checks that both give the same measures.

    compare-with-peer-route.py [--repeat N] [--workdir DIR] [--arflow-args "..."] [CASE ...]

A CASE is NV,P,NT,FREQUENCIES; the default cases are those of the README's
"Speed". The sample files are made once in the work folder and kept.
"""
import argparse
import os
import shlex
import statistics
import subprocess
import sys
import time

import numpy as np

TOOLS = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.dirname(TOOLS)
DEFAULT_CASES = ["5,3,10000,128", "19,10,100000,256", "64,20,20000,512"]


# Where the tests or CI set these, arflow-cli keeps them; the peer route's
# numpy runs without them, with OpenBLAS's own choice of kernels, as a user's
# would.
PINNED_OPENBLAS = ("OPENBLAS_CORETYPE", "OPENBLAS_L2_SIZE")


def wall_time(command, env=None):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=env)
    return time.perf_counter() - start


def largest_difference(arflow_base, peer_base):
    worst = 0.0
    for measure in ("iCoh", "gPDC"):
        ours = np.loadtxt(arflow_base + "-" + measure + ".txt", skiprows=1, ndmin=2)
        theirs = np.loadtxt(peer_base + "-" + measure + ".txt", ndmin=2)
        worst = max(worst, float(np.abs(ours - theirs).max()))
    return worst


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("cases", nargs="*", default=DEFAULT_CASES)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--workdir", default="/tmp/arflow-peer-route")
    parser.add_argument("--arflow", default=os.path.join(PROJECT, "build/release/cli/arflow-cli"))
    parser.add_argument("--arflow-args", default="", help="more options for arflow-cli, e.g. \"--fast\"")
    options = parser.parse_args()
    os.makedirs(options.workdir, exist_ok=True)

    print("| case (NV, P, NT, frequencies) | arflow-cli (s) | peer route (s) | ratio | largest difference |")
    print("|---|---|---|---|---|")
    for case in options.cases:
        nv, order, nt, frequencies = (int(value) for value in case.split(","))
        name = "var-%d-%d-%d" % (nv, order, nt)
        samples = os.path.join(options.workdir, name + ".txt")
        if not os.path.exists(samples):
            subprocess.run([sys.executable, os.path.join(TOOLS, "make_var_samples.py"), str(nv), str(order),
                            str(nt), samples], check=True)
        ours_dir = os.path.join(options.workdir, "arflow")
        theirs_dir = os.path.join(options.workdir, "peer")
        os.makedirs(ours_dir, exist_ok=True)
        os.makedirs(theirs_dir, exist_ok=True)
        ours_command = [options.arflow, "--order", str(order), "--freqs", str(frequencies), "--outdir", ours_dir]
        ours_command += shlex.split(options.arflow_args) + [samples]
        theirs_command = [sys.executable, os.path.join(TOOLS, "peer_route.py"), samples, str(order),
                          str(frequencies), theirs_dir]
        theirs_env = {name: value for name, value in os.environ.items() if name not in PINNED_OPENBLAS}
        ours, theirs = [], []
        # Interleaved, so that a change of the machine's load strikes both.
        for _ in range(options.repeat):
            ours.append(wall_time(ours_command))
            theirs.append(wall_time(theirs_command, theirs_env))
        a, b = statistics.median(ours), statistics.median(theirs)
        difference = largest_difference(os.path.join(ours_dir, name), os.path.join(theirs_dir, name))
        print("| %d, %d, %d, %d | %.3f | %.3f | %.3f | %.1e |" % (nv, order, nt, frequencies, a, b, a / b, difference),
              flush=True)
    print("\nMedians of %d interleaved runs on %d cores; load average %.2f at the end." %
          (options.repeat, os.cpu_count(), os.getloadavg()[0]))


if __name__ == "__main__":
    main()
