// DuckDB over date-partitioned Parquet files of the partitioned database benchmark's data
// (bench/hdb.cpp: 20 partitions of 1M rows, s one of 100 symbols, px float 0-100, sz 0-999):
// the one-partition aggregation and the all-partition aggregations by date, by s and by
// nothing, on all cores and on one thread, medians of 7 runs in ms. Run through bench/peers/run.sh hdb.mjs.
//   HDB_PARTS, HDB_ROWS  partitions and rows per partition (default 20 and 1,000,000)
//   HDB_DIR              where the Parquet files are made (default /tmp/korvi_hdb_parquet)
import os from "node:os";
import path from "node:path";
import fs from "node:fs";
import { createRequire } from "node:module";

const require = createRequire(path.join(process.env.PEERS_MODULES || ".", "x.js"));
const duck = require("@duckdb/node-api");
const P = Number(process.env.HDB_PARTS || 20), R = Number(process.env.HDB_ROWS || 1e6);
const dir = process.env.HDB_DIR || "/tmp/korvi_hdb_parquet";
const med = (a) => a.slice().sort((x, y) => x - y)[a.length >> 1];

const c = await (await duck.DuckDBInstance.create(":memory:")).connect();
if (!fs.existsSync(dir)) {
  await c.run(`COPY (SELECT DATE '2024-01-01' + (i // ${R})::INTEGER date, 's' || (hash(i, 1) % 100) s,
      (hash(i, 2) % 100000000) / 1000000.0 px, (hash(i, 3) % 1000)::BIGINT sz FROM range(${P * R}) t(i))
    TO '${dir}' (FORMAT PARQUET, PARTITION_BY (date))`);
}
const src = `read_parquet('${dir}/*/*.parquet', hive_partitioning = true)`;
const qs = [
  ["one partition: sum sz, avg px by s", `SELECT s, sum(sz), avg(px) FROM ${src} WHERE date = DATE '2024-01-05' GROUP BY s`],
  ["all: sum sz by date", `SELECT date, sum(sz) FROM ${src} GROUP BY date`],
  ["all: sum sz by s", `SELECT s, sum(sz) FROM ${src} GROUP BY s`],
  ["all: sum sz, avg px by s", `SELECT s, sum(sz), avg(px) FROM ${src} GROUP BY s`],
  ["all: sum sz", `SELECT sum(sz) FROM ${src}`],
  ["all: sum sz, avg px", `SELECT sum(sz), avg(px) FROM ${src}`],
  ["all: count, avg px", `SELECT count(*), avg(px) FROM ${src}`],
];
console.log(`DuckDB over ${P} date partitions of ${R} rows as Parquet; ms, medians of 7`);
for (const th of [os.cpus().length, 1]) {
  await c.run(`SET threads = ${th}`);
  for (const [name, q] of qs) {
    const t = [];
    for (let i = 0; i < 7; i++) {
      const s = performance.now();
      await c.runAndReadAll(q);
      t.push(performance.now() - s);
    }
    console.log(`${String(th).padStart(3)} threads  ${name.padEnd(36)} ${med(t).toFixed(1)}`);
  }
}
