// Drives quarrix-semantic-agent with the official MCP TypeScript SDK client, whose strict message
// schemas check every answer: node mcp_conformance.mjs <agent> (environment in AGENT_ENV, JSON).
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const transport = new StdioClientTransport({
  command: process.argv[2],
  args: [],
  env: JSON.parse(process.env.AGENT_ENV),
  stderr: "inherit",
});
const client = new Client({ name: "mcp-conformance", version: "1.0" });
await client.connect(transport);
assert.equal(client.getServerVersion().name, "cortex_agent");
assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
await client.ping();

const { tools } = await client.listTools();
assert.deepEqual(tools.map((t) => t.name), ["run_cortex_analyst"]);
assert.equal(tools[0].description.length, 789);
assert.deepEqual(tools[0].inputSchema.required, ["query", "candidate_urns"]);

const ok = await client.callTool({
  name: "run_cortex_analyst",
  arguments: { query: "What is the revenue by loyalty tier?", candidate_urns: [] },
});
assert.equal(ok.isError, false);
assert.deepEqual(Object.keys(ok.structuredContent), ["text", "sql", "results"]);
assert.deepEqual(JSON.parse(ok.content[0].text), ok.structuredContent);
assert.ok(ok.structuredContent.results.length > 0);

const bad = await client.callTool({ name: "run_cortex_analyst", arguments: { query: "q" } });
assert.equal(bad.isError, true);
assert.match(bad.content[0].text, /^Error executing tool run_cortex_analyst: /);

await assert.rejects(client.callTool({ name: "nope", arguments: {} }), /-32602/);
await client.close();
console.log("mcp-conformance: the official client accepts every answer");
