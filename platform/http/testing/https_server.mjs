// Loopback HTTPS server for tests (Node.js standard library only).
// Usage: node https_server.mjs KEY CERT SCRIPT LOG
// Each request is answered by the entry for its path in the JSON file SCRIPT, read afresh on
// every request:
//   { "/path": { "status": 200, "body": "text", "headers": {"name": "value"},
//                "headDelayMs": 0, "bodyDelayMs": 0, "hangUp": false } }
// headDelayMs holds back the reply head; bodyDelayMs sends the head and the first byte of the
// body, then the rest after the pause; hangUp drops the connection without a reply. A path
// without an entry gets 404. Every request is appended to LOG as one JSON line
// {method, path, headers, body} before it is answered.
// Prints "PORT <n>" once listening; exits when its standard input closes.
import https from 'node:https';
import fs from 'node:fs';

const [key, cert, scriptFile, logFile] = process.argv.slice(2);

function scriptFor(path) {
  try {
    const script = JSON.parse(fs.readFileSync(scriptFile, 'utf8'));
    return script[path] ?? null;
  } catch {
    return null;
  }
}

const server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks).toString('utf8');
    fs.appendFileSync(logFile, JSON.stringify({ method: req.method, path: req.url, headers: req.headers, body }) + '\n');
    const entry = scriptFor(req.url);
    if (!entry) {
      res.writeHead(404, { 'content-type': 'text/plain' });
      res.end('not scripted');
      return;
    }
    if (entry.hangUp) {
      req.socket.destroy();
      return;
    }
    const text = Buffer.from(entry.body ?? '', 'utf8');
    setTimeout(() => {
      res.writeHead(entry.status ?? 200, { 'content-type': 'application/json', ...(entry.headers ?? {}) });
      if (!entry.bodyDelayMs || text.length === 0) {
        res.end(text);
        return;
      }
      res.write(text.subarray(0, 1));
      setTimeout(() => res.end(text.subarray(1)), entry.bodyDelayMs);
    }, entry.headDelayMs ?? 0);
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
process.stdin.on('data', () => {});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
