// Reference server for the throughput benchmark: takes frame messages like the native frame
// server (same header and size check, same limits) and counts them. Prints "ready" once
// listening on 127.0.0.1:<port>.
'use strict';
const { WebSocketServer } = require('ws');

const port = Number(process.argv[2] || 9911);
const wss = new WebSocketServer({ host: '127.0.0.1', port, maxPayload: 64 * 1024 * 1024, perMessageDeflate: false });
let accepted = 0;

wss.on('connection', (ws) => {
  ws.on('message', (data, isBinary) => {
    if (!isBinary || data.length < 9) return;
    const format = data[0];
    const width = data.readUInt32LE(1);
    const height = data.readUInt32LE(5);
    const expected = width * height * (format === 2 ? 2 : 4);
    if (format <= 2 && data.length - 9 === expected) accepted += 1;
  });
});
wss.on('listening', () => process.stdout.write('ready\n'));
process.on('SIGTERM', () => {
  process.stdout.write(`accepted ${accepted}\n`);
  process.exit(0);
});
