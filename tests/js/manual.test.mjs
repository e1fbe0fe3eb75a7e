import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import { CHAT_INVITE_URL, CHAT_INVITE_HOST, closeAll, fakeShell, flush, openPage, tree } from "./harness.mjs";

const MANUAL_HTML = `<!doctype html><html><head></head><body>
<nav class="navbar">nav</nav><nav class="navbar" id="second-navbar">nav</nav>
<main class="manual"><div class="home-hero">manual hero</div>chapter</main>
<footer>web footer</footer>
<div id="cookieNotice">cookies</div>
<div class="vd-download-bar">download</div>
</body></html>`;

const FOOTER = [
  "div",
  {
    id: "vd-manual-footer",
    style:
      "position:fixed;bottom:0;left:0;right:0;padding:0.4rem 1rem;text-align:center;font-size:0.65rem;" +
      "letter-spacing:1px;color:var(--text-dim,#888);background:var(--bg-card,#0d0d1a);" +
      "border-top:1px solid var(--border,#2a2a4a);z-index:9999",
  },
  "Developed with ",
  ["span", { style: "color:#e03030;" }, "\u2665"],
  " by ",
  ["span", { style: "color:var(--text,#ddd);font-weight:600;letter-spacing:1.5px;" }, "Kalverin \u2014 Orvinet Gaming Community"],
  " \u00A0\u2022\u00A0 ",
  [
    "a",
    { href: CHAT_INVITE_URL, target: "_blank", rel: "noopener", style: "color:var(--cyan,#00bcd4);text-decoration:none;letter-spacing:1px;" },
    CHAT_INVITE_HOST,
  ],
];

afterEach(() => {
  assert.deepEqual(closeAll(), [], "no uncaught page errors");
});

function manualPage(options = {}) {
  return openPage({ html: MANUAL_HTML, script: "manual.js", ...options });
}

describe("manual script", () => {
  test("replaces confirm at once and customizes the page on load", async () => {
    const p = manualPage();
    assert.equal(p.scriptError, undefined);
    assert.equal(p.window.confirm("Wirklich?"), true);
    assert.equal(p.document.getElementById("vd-manual-footer"), null, "nothing before load");
    assert.equal(p.document.querySelector(".navbar").style.display, "");
    await p.loaded;
    await flush();
    assert.ok(p.document.getElementById("vd-manual-footer"));
  });

  test("hides the web-only elements, first match of each", async () => {
    const p = manualPage();
    await p.loaded;
    const q = (s) => p.document.querySelector(s);
    for (const s of [".navbar", "footer", "#cookieNotice", ".vd-download-bar"]) {
      assert.equal(q(s).style.display, "none", s);
    }
    assert.equal(p.document.getElementById("second-navbar").style.display, "");
    assert.equal(q(".home-hero").style.display, "", "the main window's extras are not touched");
  });

  test("adds the fixed footer as the body's last child and pads the body", async () => {
    const p = manualPage();
    await p.loaded;
    const body = p.document.body;
    assert.equal(body.lastElementChild.id, "vd-manual-footer");
    assert.deepEqual(tree(body.lastElementChild), FOOTER);
    assert.equal(body.style.paddingBottom, "2.5rem");
  });

  test("on a document that is already complete it works at once", async () => {
    const p = manualPage({ start: false });
    await p.loaded;
    p.run();
    assert.equal(p.scriptError, undefined);
    assert.deepEqual(tree(p.document.getElementById("vd-manual-footer")), FOOTER);
    assert.equal(p.window.confirm("?"), true);
  });

  test("one footer per document", async () => {
    const p = manualPage();
    await p.loaded;
    p.run();
    p.window.dispatchEvent(new p.window.Event("load"));
    assert.equal(p.document.querySelectorAll("#vd-manual-footer").length, 1);
  });

  test("a page that already has the footer gets no second one and no padding", async () => {
    const html = MANUAL_HTML.replace("</body>", '<div id="vd-manual-footer">own</div></body>');
    const p = manualPage({ html });
    await p.loaded;
    assert.equal(p.document.querySelectorAll("#vd-manual-footer").length, 1);
    assert.equal(p.document.getElementById("vd-manual-footer").textContent, "own");
    assert.equal(p.document.body.style.paddingBottom, "");
    assert.equal(p.document.querySelector(".navbar").style.display, "none", "hiding still runs");
  });

  test("a page without the hidden elements still gets the footer", async () => {
    const p = manualPage({ html: "<!doctype html><html><body><p>chapter</p></body></html>" });
    await p.loaded;
    assert.deepEqual(tree(p.document.body.lastElementChild), FOOTER);
    assert.equal(p.document.querySelector("p").getAttribute("style"), null);
  });

  test("calls no command, writes nothing to the console and defines no globals", async () => {
    const shell = fakeShell();
    const p = manualPage({ shell });
    await p.loaded;
    await flush();
    p.clock.advance(60000);
    assert.deepEqual(shell.calls, []);
    assert.deepEqual(p.logs, []);
    assert.deepEqual(p.clock.timeouts(), []);
    const added = Object.getOwnPropertyNames(p.window).filter(
      (n) => !p.namesBefore.has(n) && !p.document.getElementById(n)
    );
    assert.deepEqual(added, []);
  });

  test("needs no shell page API", async () => {
    const p = manualPage({ withShell: false });
    assert.equal(p.scriptError, undefined);
    await p.loaded;
    assert.ok(p.document.getElementById("vd-manual-footer"));
  });
});
