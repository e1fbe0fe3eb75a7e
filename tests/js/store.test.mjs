// The store plug-in's page script (shell/scripts/store.js) against a fake page API.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { JSDOM } from "jsdom";
import { fakeShell, flush } from "./harness.mjs";

const source = readFileSync(new URL("../../shell/scripts/store.js", import.meta.url), "utf8");

function page({ answers = {}, withShell = true } = {}) {
  const { window } = new JSDOM("<!doctype html><html><body></body></html>", { runScripts: "outside-only" });
  const shell = fakeShell(answers);
  const listeners = [];
  if (withShell) {
    window.__SHELL__ = {
      core: { invoke: shell.invoke },
      event: {
        listen(event, handler) {
          listeners.push({ event, handler });
          return Promise.resolve(() => {});
        },
      },
    };
  }
  window.eval(source);
  return { window, shell, listeners };
}

test("without the page API the script adds nothing", () => {
  const { window } = page({ withShell: false });
  assert.equal(window.__SHELL__, undefined);
});

test("each method invokes its store command with the resource id", async () => {
  const { window, shell } = page({
    answers: { "plugin:store|load": 7, "plugin:store|get": [5, true], "plugin:store|has": true },
  });
  const store = await window.__SHELL__.store.load("prefs.json", { defaults: { a: 1 } });
  assert.equal(store.rid, 7);
  assert.equal(await store.get("a"), 5);
  await store.set("a", { deep: [1] });
  await store.has("a");
  await store.delete("a");
  for (const name of ["clear", "reset", "keys", "values", "entries", "length", "reload", "save"]) await store[name]();
  await store.close();
  assert.deepEqual(shell.calls, [
    ["plugin:store|load", { path: "prefs.json", options: { defaults: { a: 1 } } }],
    ["plugin:store|get", { rid: 7, key: "a" }],
    ["plugin:store|set", { rid: 7, key: "a", value: { deep: [1] } }],
    ["plugin:store|has", { rid: 7, key: "a" }],
    ["plugin:store|delete", { rid: 7, key: "a" }],
    ...["clear", "reset", "keys", "values", "entries", "length", "reload", "save"].map((c) => [
      "plugin:store|" + c,
      { rid: 7 },
    ]),
    ["plugin:resources|close", { rid: 7 }],
  ]);
});

test("an absent key reads as undefined, an absent store as null", async () => {
  const { window, shell } = page({
    answers: { "plugin:store|get": [null, false], "plugin:store|get_store": null, "plugin:store|load": 3 },
  });
  const store = await window.__SHELL__.store.load("a.json");
  assert.equal(await store.get("missing"), undefined);
  assert.equal(await window.__SHELL__.store.getStore("b.json"), null);
  shell.answers["plugin:store|get_store"] = 3;
  assert.equal((await window.__SHELL__.store.getStore("a.json")).rid, 3);
  assert.deepEqual(shell.calls[0], ["plugin:store|load", { path: "a.json" }]);
});

test("change listeners hear only their own store and key", async () => {
  const { window, listeners } = page({ answers: { "plugin:store|load": 2 } });
  const store = await window.__SHELL__.store.load("a.json");
  const all = [];
  const one = [];
  await store.onChange((key, value) => all.push([key, value]));
  await store.onKeyChange("k", (value) => one.push(value));
  assert.deepEqual(
    listeners.map((l) => l.event),
    ["store://change", "store://change"]
  );
  const changes = [
    { path: "a.json", resourceId: 2, key: "k", value: 1, exists: true },
    { path: "b.json", resourceId: 9, key: "k", value: 2, exists: true },
    { path: "a.json", resourceId: 2, key: "other", value: 3, exists: true },
    { path: "a.json", resourceId: 2, key: "k", value: null, exists: false },
  ];
  for (const payload of changes) for (const l of listeners) l.handler({ event: "store://change", id: 1, payload });
  await flush();
  assert.deepEqual(all, [
    ["k", 1],
    ["other", 3],
    ["k", undefined],
  ]);
  assert.deepEqual(one, [1, undefined]);
});
