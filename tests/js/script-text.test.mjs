// The text of the page scripts, as written and as the build puts them together.
import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { closeAll, openPage, rawScript, scriptSource } from "./harness.mjs";

afterEach(() => {
  assert.deepEqual(closeAll(), [], "no uncaught page errors");
});

const SELF_INVOKING = /^\(function \(\) \{[\s\S]*\}\)\(\);$/;

for (const name of ["alarm-bridge.js", "manual.js"]) {
  describe(name, () => {
    test("begins with a line break and is one self-invoking function, as written and as built", () => {
      for (const text of [rawScript(name), scriptSource(name)]) {
        assert.equal(text[0], "\n");
        assert.match(text.trim(), SELF_INVOKING);
      }
    });

    test("holds only the two build-time placeholders, and none once built", () => {
      const tokens = rawScript(name).match(/@[A-Za-z0-9_]+@/g);
      assert.deepEqual([...new Set(tokens)].sort(), [
        "@VARDELLO_CHAT_INVITE_HOST@",
        "@VARDELLO_CHAT_INVITE_URL@",
      ]);
      assert.equal(scriptSource(name).match(/@[A-Za-z0-9_]+@/), null);
    });
  });
}

describe("page-common.js", () => {
  test("only declares functions: run alone it changes nothing but add them", () => {
    const p = openPage({ start: false });
    const confirm = p.window.confirm;
    const before = p.document.documentElement.outerHTML;
    p.window.eval(rawScript("page-common.js"));
    const added = Object.getOwnPropertyNames(p.window).filter((n) => !p.namesBefore.has(n));
    assert.ok(added.length > 0);
    for (const n of added) assert.equal(typeof p.window[n], "function", n);
    assert.equal(p.window.confirm, confirm);
    assert.equal(p.document.documentElement.outerHTML, before);
    assert.equal(rawScript("page-common.js").match(/@[A-Za-z0-9_]+@/), null, "no placeholders");
  });
});
