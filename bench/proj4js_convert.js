// proj4js side of the benchmark: streams `lat,lon,id` lines from INPUT and
// writes "x, y, id" (six decimals, via toFixed) to OUTPUT, by proj4's
// EPSG:4326 -> EPSG:28992 (RD New, its usual proj definition with the
// 7-parameter datum shift). Lines whose first two fields are not numbers
// are left out.
//
// Usage: node proj4js_convert.js INPUT OUTPUT   (NODE_PATH finds proj4)
'use strict';
const fs = require('fs');
const readline = require('readline');
const proj4 = require('proj4');

const rd = '+proj=sterea +lat_0=52.15616055555555 +lon_0=5.38763888888889 +k=0.9999079 ' +
    '+x_0=155000 +y_0=463000 +ellps=bessel ' +
    '+towgs84=565.417,50.3319,465.552,-0.398957,0.343988,-1.8774,4.0725 +units=m +no_defs';
const converter = proj4('EPSG:4326', rd);

const [input, output] = process.argv.slice(2);
const out = fs.createWriteStream(output);
const lines = readline.createInterface({input: fs.createReadStream(input, {highWaterMark: 1 << 20}), crlfDelay: Infinity});

let pending = [];
let pendingCount = 0;
function flush(callback) {
    const text = pending.join('');
    pending = [];
    pendingCount = 0;
    if (!out.write(text)) {
        lines.pause();
        out.once('drain', () => { lines.resume(); if (callback) callback(); });
    } else if (callback) {
        callback();
    }
}

lines.on('line', (line) => {
    const fields = line.split(',');
    const lat = parseFloat(fields[0]);
    const lon = parseFloat(fields[1]);
    if (Number.isNaN(lat) || Number.isNaN(lon)) return;
    const id = fields.length > 2 ? (parseInt(fields[2], 10) || 0) : 0;
    const [x, y] = converter.forward([lon, lat]);
    pending.push(x.toFixed(6) + ', ' + y.toFixed(6) + ', ' + id + ' \n');
    if (++pendingCount >= 4096) flush();
});
lines.on('close', () => flush(() => out.end()));
