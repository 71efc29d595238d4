#!/usr/bin/env bash
# Installs DuckDB and Polars for Node.js from npm into a folder of their own (PEERS_DIR, default
# /tmp/korvi_peers) and runs the grouping and joining benchmark on them and on Korvi (or, given
# hdb.mjs, DuckDB over the partitioned database benchmark's data as Parquet files). Build the
# tree first (make build). Not part of make test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peers=${PEERS_DIR:-/tmp/korvi_peers}
mkdir -p "$peers"
if [ ! -d "$peers/node_modules/@duckdb/node-api" ] || [ ! -d "$peers/node_modules/nodejs-polars" ]; then
  (cd "$peers" && npm install --silent --no-audit --no-fund @duckdb/node-api nodejs-polars nodejs-polars-linux-x64-gnu)
fi
# the script to run: h2o.mjs (grouping and joins, the default) or hdb.mjs (partitioned data)
script=${1:-h2o.mjs}
PEERS_MODULES="$peers" exec node "$here/$script"
