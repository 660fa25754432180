#!/usr/bin/env bash
# The Snakemake workflow on three small files, two jobs at once: each file's
# results must be those of arflow-cli run by hand, and records.csv must hold
# one row per file with the order each run chose.
#
#   workflow_test.sh ARFLOW_CLI PROJECT_SOURCE_DIR
set -euo pipefail
arflow=$1
project=$2
command -v snakemake >/dev/null || { echo "snakemake is not installed: skipped"; exit 77; }

scratch=$(mktemp -d /tmp/arflow-workflow-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/samples" "$scratch/by-hand"
example="$project/examples/five_series.txt"
cp "$example" "$scratch/samples/whole.txt"
head -n 1000 "$example" >"$scratch/samples/first.txt"
tail -n 1200 "$example" >"$scratch/samples/last.txt"

snakemake --quiet --snakefile "$project/workflow/Snakefile" --directory "$scratch" --cores 2 \
  --config input_folder="$scratch/samples" output_folder="$scratch/results" arflow="$arflow" threads=2 \
  "options=--order auto --criterion bic" >"$scratch/snakemake.log" 2>&1 ||
  { cat "$scratch/snakemake.log"; exit 1; }

status=0
for name in first last whole; do
  "$arflow" --order auto --criterion bic --outdir "$scratch/by-hand" "$scratch/samples/$name.txt" >/dev/null
  for suffix in -Noisevar-ARcoeff.txt -iCoh.txt -gPDC.txt; do
    cmp -s "$scratch/by-hand/$name$suffix" "$scratch/results/$name$suffix" ||
      { echo "results/$name$suffix differs from arflow-cli's by hand"; status=1; }
  done
done

/usr/bin/python3 - "$scratch" <<'PY' || status=1
import csv, json, sys
scratch = sys.argv[1]
rows = list(csv.DictReader(open(scratch + "/results/records.csv")))
names = [row["name"] for row in rows]
assert names == ["first", "last", "whole"], names
for row in rows:
    record = json.load(open(scratch + "/by-hand/" + row["name"] + "-model.json"))
    assert int(row["order"]) == record["order"], (row["name"], row["order"], record["order"])
    assert int(row["samples"]) == record["samples"], row
    assert row["criterion"] == "bic", row
    assert len(row["run_id"]) == 12, row
PY
exit $status
