// The official MCP TypeScript client's close sequence against a call in flight:
//   node close_sequence.mjs <agent> <arguments JSON>
// with QSA_MCP_SDK (the @modelcontextprotocol/sdk package directory) and AGENT_ENV (the agent's
// environment, JSON). Starts the agent, calls run_cortex_analyst without waiting for the answer,
// prints "calling", waits for a line on stdin, then runs client.close() (end of input, 2 s,
// SIGTERM, 2 s, SIGKILL) and prints how the agent ended, as JSON.
import { pathToFileURL } from "node:url";

const sdk = process.env.QSA_MCP_SDK;
const { Client } = await import(pathToFileURL(`${sdk}/dist/esm/client/index.js`).href);
const { StdioClientTransport } = await import(
  pathToFileURL(`${sdk}/dist/esm/client/stdio.js`).href
);

const transport = new StdioClientTransport({
  command: process.argv[2],
  args: [],
  env: JSON.parse(process.env.AGENT_ENV),
  stderr: "inherit",
});
const client = new Client({ name: "close-sequence", version: "1.0" });
await client.connect(transport);
const call = client
  .callTool(
    { name: "run_cortex_analyst", arguments: JSON.parse(process.argv[3]) },
    undefined,
    { timeout: 3600 * 1000 },
  )
  .then(
    () => "answered",
    (error) => `failed: ${error.message}`,
  );
console.log("calling");
await new Promise((resolve) => process.stdin.once("data", resolve));

// The transport forgets its child process on close; keep it to see how it ended.
const agent = transport._process;
const started = Date.now();
await client.close();
const closeMs = Date.now() - started;
console.log(
  JSON.stringify({
    exitCode: agent.exitCode,
    signalCode: agent.signalCode,
    closeMs,
    call: await call,
  }),
);
process.exit(0);
