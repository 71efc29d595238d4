#!/usr/bin/env bash
# TPC-H on Korvi and DuckDB: installs DuckDB for Node.js from npm into PEERS_DIR (default
# /tmp/korvi_peers), generates the data with gen.py (NumPy) and prints, per scale factor and
# thread count, each query's first and repeated times on both engines and their ratio, after
# checking every answer equal. Build the tree first (make build). Not part of make test.
#   TPCH_SF=1,5 TPCH_THREADS=15,2,1 TPCH_REPS=3 TPCH_DIR=/tmp/korvi_tpch bench/tpch/run.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peers=${PEERS_DIR:-/tmp/korvi_peers}
mkdir -p "$peers"
if [ ! -d "$peers/node_modules/@duckdb/node-api" ]; then
  (cd "$peers" && npm install --silent --no-audit --no-fund @duckdb/node-api)
fi
# a Python with NumPy and pandas for the generator (make test installs them for the system's)
py=${PYTHON:-python3}
"$py" -c "import numpy, pandas" 2>/dev/null || py=/usr/bin/python3
PYTHON="$py" PEERS_MODULES="$peers" exec node "$here/tpch.mjs"
