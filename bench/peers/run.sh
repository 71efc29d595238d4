#!/usr/bin/env bash
# Installs DuckDB and Polars for Node.js from npm into a folder of their own (PEERS_DIR, default
# /tmp/korvi_peers) and runs the grouping and joining benchmark on them and on Korvi. Build the
# tree first (make build). Not part of make test.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
peers=${PEERS_DIR:-/tmp/korvi_peers}
mkdir -p "$peers"
if [ ! -d "$peers/node_modules/@duckdb/node-api" ] || [ ! -d "$peers/node_modules/nodejs-polars" ]; then
  (cd "$peers" && npm install --silent --no-audit --no-fund @duckdb/node-api nodejs-polars nodejs-polars-linux-x64-gnu)
fi
PEERS_MODULES="$peers" exec node "$here/h2o.mjs" "$@"
