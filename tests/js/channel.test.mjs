// The command channel's two page-side halves: the page's (shell/scripts/ipc.js)
// and the transport of the shell's own script world (shell/scripts/transport.js),
// here in one jsdom window with a fake message handler standing in for native code.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { flush } from "./harness.mjs";

const shellScript = (name) => readFileSync(new URL("../../shell/scripts/" + name, import.meta.url), "utf8");
const KEY = "k3y-0f-th1s-pr0cess";
const pageHalf = shellScript("ipc.js");
const transport = shellScript("transport.js").replace("__SHELL_INVOKE_KEY__", KEY);

// A page whose native side answers `get_alarm_interval` with 2500, refuses
// everything else, and drops messages with another key unanswered.
function open({ transportFirst = true, url = "https://dispatch.orvinet.example/?q=100%" } = {}) {
  const { window } = new JSDOM("<!doctype html><html><body></body></html>", { runScripts: "outside-only", url });
  const posted = [];
  window.webkit = {
    messageHandlers: {
      shell: {
        // The key and the address on lines of their own, then the page's call.
        postMessage(text) {
          const [key, url] = text.split("\n", 2);
          const call = text.slice(key.length + url.length + 2);
          posted.push({ key, url, call });
          let message;
          try {
            message = JSON.parse(call);
          } catch (error) {
            return new Promise(() => {});
          }
          if (key !== KEY) return new Promise(() => {});
          if (message.cmd === "drop") return Promise.resolve(undefined);
          if (message.cmd === "engine_error") return Promise.reject(new Error("handler failed"));
          const ok = message.cmd === "get_alarm_interval";
          const value = ok ? 2500 : "Command " + message.cmd + " not allowed by ACL";
          return Promise.resolve(JSON.stringify({ id: message.id, reply: { ok, value } }));
        },
      },
    },
  };
  const page = { window, posted, startTransport: () => window.eval(transport) };
  if (transportFirst) page.startTransport();
  window.eval(pageHalf);
  return page;
}

const settle = (promise) =>
  promise.then(
    (value) => ({ value }),
    (error) => ({ error })
  );

test("a call goes to native code with the key and the document's own address, and its answer comes back", async () => {
  for (const transportFirst of [true, false]) {
    const page = open({ transportFirst });
    const invoke = page.window.__SHELL_INTERNALS__.invoke;
    const early = [settle(invoke("get_alarm_interval")), settle(invoke("set_alarm_interval", { intervalMs: 5 }))];
    // The page's half holds calls made before the transport listens.
    if (!transportFirst) {
      await flush();
      assert.deepEqual(page.posted, []);
      page.startTransport();
    }
    assert.deepEqual(await Promise.all(early), [
      { value: 2500 },
      { error: "Command set_alarm_interval not allowed by ACL" },
    ]);
    assert.deepEqual(await settle(invoke("play_alarm")), { error: "Command play_alarm not allowed by ACL" });
    const url = "https://dispatch.orvinet.example/?q=100%";
    assert.deepEqual(
      page.posted.map((m) => ({ key: m.key, url: m.url, call: JSON.parse(m.call) })),
      [
        { key: KEY, url, call: { id: 1, cmd: "get_alarm_interval", args: {} } },
        { key: KEY, url, call: { id: 2, cmd: "set_alarm_interval", args: { intervalMs: 5 } } },
        { key: KEY, url, call: { id: 3, cmd: "play_alarm", args: {} } },
      ]
    );
  }
});

test("the address sent is the document's at the time of the call", async () => {
  const page = open({ url: "https://dispatch.orvinet.example/a" });
  const invoke = page.window.__SHELL_INTERNALS__.invoke;
  await invoke("get_alarm_interval");
  page.window.history.pushState(null, "", "/b#50%");
  await invoke("get_alarm_interval");
  assert.deepEqual(
    page.posted.map((m) => m.url),
    ["https://dispatch.orvinet.example/a", "https://dispatch.orvinet.example/b#50%"]
  );
});

test("what page script puts in a call's text cannot set the key or the address", async () => {
  const page = open();
  const { window } = page;
  const forged = [
    JSON.stringify({ id: 1, cmd: "get_alarm_interval", args: {}, key: "mine", url: "https://x.example/" }),
    "mine\nhttps://x.example/\n" + JSON.stringify({ id: 2, cmd: "get_alarm_interval" }),
    "\n\n{}",
  ];
  for (const detail of forged) window.document.dispatchEvent(new window.CustomEvent("shell:call", { detail }));
  await flush();
  assert.deepEqual(
    page.posted.map((m) => [m.key, m.url, m.call]),
    forged.map((text) => [KEY, "https://dispatch.orvinet.example/?q=100%", text])
  );
});

test("only text is sent on", async () => {
  const page = open();
  const { window } = page;
  for (const detail of [undefined, null, 42, { id: 1, cmd: "get_alarm_interval" }, ["x"]])
    window.document.dispatchEvent(new window.CustomEvent("shell:call", { detail }));
  await flush();
  assert.deepEqual(page.posted, []);
});

test("a call that native code drops stays pending; engine errors and unserialisable arguments reject", async () => {
  const page = open();
  const invoke = page.window.__SHELL_INTERNALS__.invoke;
  let dropped = "pending";
  invoke("drop").then(
    () => (dropped = "resolved"),
    () => (dropped = "rejected")
  );
  assert.deepEqual(await settle(invoke("engine_error")), { error: "Error: handler failed" });
  const unserialisable = await settle(invoke("get_alarm_interval", { n: 1n }));
  assert.match(unserialisable.error, /BigInt/);
  await flush();
  assert.equal(dropped, "pending");
  assert.deepEqual(
    page.posted.map((m) => JSON.parse(m.call).cmd),
    ["drop", "engine_error"]
  );
});

test("the page's half holds no key and defines only its internals object", () => {
  assert.equal(pageHalf.includes("__SHELL_INVOKE_KEY__"), false);
  const page = open();
  const internals = page.window.__SHELL_INTERNALS__;
  assert.ok(Object.isFrozen(internals));
  assert.deepEqual(Object.keys(internals).sort(), ["invoke", "runCallback", "transformCallback", "unregisterCallback"]);
  // Running it again (document.open() does) keeps the first object.
  page.window.eval(pageHalf);
  assert.equal(page.window.__SHELL_INTERNALS__, internals);
});
