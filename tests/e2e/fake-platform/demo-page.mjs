// The demo panel page (placeholder until the full demo lands).
export function demoPage(runtime) {
  return `<!doctype html><html><head><meta charset="utf-8"><title>Orbit Pad demo</title></head>
<body><h1>Orbit Pad demo</h1><script>${runtime}</script></body></html>`;
}
