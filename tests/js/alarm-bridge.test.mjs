import { test, describe, afterEach } from "node:test";
import assert from "node:assert/strict";
import {
  CHAT_INVITE_URL,
  CHAT_INVITE_HOST,
  HOLD,
  PAGE_ALARM_SCRIPT,
  closeAll,
  declarations,
  fail,
  fakeShell,
  flush,
  openPage,
  tree,
} from "./harness.mjs";

const DISPATCH_HTML = `<!doctype html><html><head></head><body>
<nav class="navbar">nav</nav><nav class="navbar" id="second-navbar">nav</nav>
<div class="app-content">
  <div class="panel-bottom"><button id="mute">MUTE</button></div>
</div>
<footer>web footer</footer>
<div id="cookieNotice">cookies</div>
<div class="vd-download-bar">download</div>
</body></html>`;

const HOME_HTML = `<!doctype html><html><head></head><body>
<nav class="navbar">nav</nav>
<div class="app-content">
  <div class="home-wrap">
    <div class="home-hero">hero</div>
    <div class="home-card">login</div>
    <div id="after-card"></div>
    <div class="features-grid">features</div>
  </div>
</div>
<footer>web footer</footer>
<div id="cookieNotice">cookies</div>
<div class="vd-download-bar">download</div>
</body></html>`;

afterEach(() => {
  assert.deepEqual(closeAll(), [], "no uncaught page errors");
});

const SOUND = "/home/user/alarm.mp3";

// Opens the dispatch page, lets it load and waits out the bridge's 500 ms start.
async function dispatchPage({ html = DISPATCH_HTML, answers = {}, beforeStart } = {}) {
  const shell = fakeShell(answers);
  const p = openPage({ html, shell, page: PAGE_ALARM_SCRIPT });
  await p.loaded;
  await flush();
  if (beforeStart) beforeStart(p);
  p.clock.advance(500);
  await flush();
  p.$ = (id) => p.document.getElementById(id);
  p.pageCalls = () => pageCalls(p);
  return p;
}

// The arguments of each call of the page's own alarm function.
function pageCalls(p) {
  return Array.from(p.window.pageAlarmCalls, (c) => Array.from(c.args));
}

function click(p, el) {
  el.dispatchEvent(new p.window.MouseEvent("click", { bubbles: true, cancelable: true }));
}

function hover(p, el, type) {
  el.dispatchEvent(new p.window.MouseEvent(type, { bubbles: true }));
}

function chooseInterval(p, value) {
  const select = p.$("vd-interval-select");
  select.value = value;
  select.dispatchEvent(new p.window.Event("change", { bubbles: true }));
}

function scriptLogs(p) {
  return p.logs.map((l) => [l.level, ...l.args]);
}

describe("script text", () => {
  test("defines no global names of its own", async () => {
    const p = await dispatchPage();
    // Elements with an id show up on the window by name; they are no globals.
    const added = Object.getOwnPropertyNames(p.window).filter(
      (n) => !p.namesBefore.has(n) && !p.document.getElementById(n)
    );
    assert.deepEqual(added.sort(), ["manageAlarmState", "pageAlarmCalls"], "only the page's own");
  });
});

describe("start-up", () => {
  test("reads sound and interval at once, replaces confirm, starts the bridge 500 ms after load", async () => {
    const shell = fakeShell();
    const p = openPage({ html: DISPATCH_HTML, shell, page: PAGE_ALARM_SCRIPT });
    assert.deepEqual(shell.calls, [["get_alarm_sound"], ["get_alarm_interval"]]);
    assert.equal(p.window.confirm("Really?"), true);
    assert.equal(p.document.querySelector(".navbar").style.display, "", "nothing hidden before load");
    await p.loaded;
    await flush();
    assert.equal(p.document.querySelector(".navbar").style.display, "none");
    p.clock.advance(499);
    assert.equal(p.document.getElementById("vd-sound-settings"), null);
    assert.deepEqual(p.logs, []);
    p.clock.advance(1);
    assert.ok(p.document.getElementById("vd-sound-settings"));
    assert.deepEqual(scriptLogs(p), [
      ["log", "Vardello: Alarm bridge active (custom sound: false, interval: 2500ms)"],
    ]);
    assert.deepEqual(shell.commands(), ["get_alarm_sound", "get_alarm_interval"]);
  });

  test("the active line reports the values read at start", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, get_alarm_interval: 10000 } });
    assert.deepEqual(scriptLogs(p), [
      ["log", "Vardello: Alarm bridge active (custom sound: true, interval: 10000ms)"],
    ]);
  });

  test("on a document that is already complete it starts at once", async () => {
    const shell = fakeShell();
    const p = openPage({ html: DISPATCH_HTML, shell, start: false, page: PAGE_ALARM_SCRIPT });
    await p.loaded;
    p.run();
    assert.equal(p.scriptError, undefined);
    assert.equal(p.document.querySelector(".navbar").style.display, "none");
    assert.deepEqual(p.clock.timeouts(), [500]);
    p.clock.advance(500);
    assert.ok(p.document.getElementById("vd-sound-settings"));
  });

  test("failed start-up reads are ignored and logged nowhere", async () => {
    const p = await dispatchPage({
      answers: { get_alarm_sound: fail("Store-Fehler: x"), get_alarm_interval: fail("Store-Fehler: x") },
    });
    assert.deepEqual(scriptLogs(p), [
      ["log", "Vardello: Alarm bridge active (custom sound: false, interval: 2500ms)"],
    ]);
    assert.equal(p.$("vd-interval-select").value, "2500");
  });

  test("an alarm before the wrapper is installed goes to the page", async () => {
    const shell = fakeShell({ get_alarm_sound: SOUND });
    const p = openPage({ html: DISPATCH_HTML, shell, page: PAGE_ALARM_SCRIPT });
    await p.loaded;
    await flush();
    p.window.manageAlarmState(true);
    assert.deepEqual(pageCalls(p), [[true]]);
    assert.equal(shell.count("play_alarm"), 0);
  });
});

describe("without the shell's page API", () => {
  test("the script stops at its first statement and does nothing", async () => {
    const shell = fakeShell();
    const p = openPage({ html: HOME_HTML, shell, withShell: false, page: PAGE_ALARM_SCRIPT });
    assert.ok(p.scriptError instanceof p.window.TypeError);
    const pageConfirm = p.window.confirm;
    await p.loaded;
    await flush();
    p.clock.advance(60000);
    await flush();
    assert.equal(p.window.confirm, pageConfirm);
    assert.deepEqual(p.clock.timeouts(), []);
    assert.deepEqual(p.logs, []);
    assert.deepEqual(shell.calls, []);
    assert.equal(p.document.querySelector(".navbar").style.display, "");
    assert.equal(p.document.querySelector(".home-card").nextElementSibling.id, "after-card");
    p.window.manageAlarmState(true);
    assert.deepEqual(pageCalls(p), [[true]]);
  });
});

describe("initBridge", () => {
  test("retries every 3,000 ms while the page function is missing", async () => {
    const shell = fakeShell({ get_alarm_sound: SOUND });
    const p = openPage({ html: DISPATCH_HTML, shell });
    await p.loaded;
    await flush();
    const notFound = ["log", "Vardello: manageAlarmState not found, retrying..."];
    p.clock.advance(500);
    assert.deepEqual(scriptLogs(p), [notFound]);
    p.clock.advance(2999);
    assert.deepEqual(scriptLogs(p), [notFound]);
    p.clock.advance(1);
    assert.deepEqual(scriptLogs(p), [notFound, notFound]);
    p.clock.advance(3000 * 10);
    assert.equal(scriptLogs(p).length, 12);
    assert.deepEqual(new Set(scriptLogs(p).map(JSON.stringify)), new Set([JSON.stringify(notFound)]));
    assert.equal(p.document.getElementById("vd-sound-settings"), null, "no controls meanwhile");
    assert.deepEqual(p.clock.timeouts(), [3000], "one pending retry");

    p.window.eval(PAGE_ALARM_SCRIPT);
    p.clock.advance(3000);
    assert.deepEqual(scriptLogs(p).at(-1), [
      "log",
      "Vardello: Alarm bridge active (custom sound: true, interval: 2500ms)",
    ]);
    assert.ok(p.document.getElementById("vd-sound-settings"));
    assert.deepEqual(p.clock.timeouts(), [], "no more retries");
    p.window.manageAlarmState(true);
    assert.equal(shell.count("play_alarm"), 1);
    assert.deepEqual(pageCalls(p), []);
  });
});

describe("injectSoundButton", () => {
  // The table of controls: element, id, content, inline declarations in order.
  const STYLES = {
    container: ["margin-top:0.5rem", "display:flex", "flex-direction:column", "gap:0.4rem"],
    manual: [
      "width:100%", "padding:0.3rem", "background:none", "border:1px solid var(--border-hi)",
      "color:var(--text-dim)", "border-radius:2px", "font-size:0.62rem", "letter-spacing:1.5px",
      "text-transform:uppercase", "cursor:pointer", "font-family:var(--mono)", "transition:all 0.15s",
    ],
    row: ["display:flex", "gap:0.4rem"],
    pick: [
      "flex:1", "padding:0.3rem", "background:none", "border:1px solid var(--border-hi)",
      "color:var(--text-dim)", "border-radius:2px", "font-size:0.62rem", "letter-spacing:1.5px",
      "text-transform:uppercase", "cursor:pointer", "font-family:var(--mono)", "transition:all 0.15s",
    ],
    clear: [
      "padding:0.3rem 0.5rem", "background:none", "border:1px solid var(--border)",
      "color:var(--text-dim)", "border-radius:2px", "font-size:0.62rem", "cursor:pointer",
      "transition:all 0.15s", "display:none",
    ],
    intervalRow: ["display:none", "align-items:center", "gap:0.4rem"],
    label: [
      "font-size:0.6rem", "color:var(--text-dim)", "letter-spacing:1px", "text-transform:uppercase",
      "font-family:var(--mono)", "white-space:nowrap",
    ],
    select: [
      "flex:1", "padding:0.2rem 0.3rem", "background:var(--bg-card, #1a1a2e)",
      "border:1px solid var(--border)", "color:var(--text-dim)", "border-radius:2px",
      "font-size:0.62rem", "font-family:var(--mono)", "cursor:pointer", "letter-spacing:1px",
    ],
  };
  const OPTIONS = [
    ["1000", "1 SEK"], ["2500", "2.5 SEK"], ["5000", "5 SEK"],
    ["10000", "10 SEK"], ["15000", "15 SEK"], ["30000", "30 SEK"],
  ];

  test("builds the controls of the table as the panel's last child", async () => {
    // The style text as the script wrote it: jsdom rewrites an inline style
    // whenever a property is set later, so take the value from before the
    // first change.
    let observer;
    const records = [];
    const p = await dispatchPage({
      beforeStart(page) {
        observer = new page.window.MutationObserver((found) => records.push(...found));
        observer.observe(page.document, {
          subtree: true,
          attributes: true,
          attributeFilter: ["style"],
          attributeOldValue: true,
        });
      },
    });
    records.push(...observer.takeRecords());
    const written = (el) => {
      const first = records.find((r) => r.target === el);
      return declarations(first ? first.oldValue : el.getAttribute("style"));
    };

    const panel = p.document.querySelector(".panel-bottom");
    const container = panel.lastElementChild;
    assert.equal(container.id, "vd-sound-settings");
    assert.equal(container.localName, "div");
    assert.equal(panel.firstElementChild.id, "mute", "the page's own content stays");
    assert.deepEqual(written(container), STYLES.container);

    const [manual, row, intervalRow] = container.children;
    assert.equal(container.children.length, 3);

    assert.deepEqual([manual.localName, manual.id, manual.textContent], ["button", "vd-open-manual", "\u{1F4DA} HANDBUCH"]);
    assert.deepEqual(written(manual), STYLES.manual);

    assert.deepEqual([row.localName, row.id, row.children.length], ["div", "", 2]);
    assert.deepEqual(written(row), STYLES.row);
    const [pick, clear] = row.children;
    assert.deepEqual([pick.localName, pick.id, pick.textContent], ["button", "vd-pick-sound", "\u{1F50A} ALARM-SOUND"]);
    assert.deepEqual(written(pick), STYLES.pick);
    assert.deepEqual([clear.localName, clear.id, clear.textContent, clear.title],
      ["button", "vd-clear-sound", "\u2715", "Custom-Sound entfernen"]);
    assert.deepEqual(written(clear), STYLES.clear);

    assert.deepEqual([intervalRow.localName, intervalRow.id, intervalRow.children.length], ["div", "vd-interval-row", 2]);
    assert.deepEqual(written(intervalRow), STYLES.intervalRow);
    const [label, select] = intervalRow.children;
    assert.deepEqual([label.localName, label.id, label.textContent, label.htmlFor], ["label", "", "INTERVALL", ""]);
    assert.deepEqual(written(label), STYLES.label);
    assert.deepEqual([select.localName, select.id], ["select", "vd-interval-select"]);
    assert.deepEqual(written(select), STYLES.select);
    assert.deepEqual([...select.options].map((o) => [o.value, o.textContent]), OPTIONS);

    // And the state of "no custom sound" applied on top.
    assert.equal(pick.style.borderColor, "var(--border-hi)");
    assert.equal(pick.style.color, "var(--text-dim)");
    assert.equal(clear.style.display, "none");
    assert.equal(intervalRow.style.display, "none");
    assert.equal(select.value, "2500");
  });

  test("without .panel-bottom no controls come, and the custom alarm still works", async () => {
    const html = DISPATCH_HTML.replace('class="panel-bottom"', 'class="panel-top"');
    const p = await dispatchPage({ html, answers: { get_alarm_sound: SOUND, get_alarm_interval: 5000 } });
    assert.equal(p.document.getElementById("vd-sound-settings"), null);
    assert.equal(p.document.getElementById("vd-pick-sound"), null);
    p.window.manageAlarmState(true);
    assert.equal(p.shell.count("play_alarm"), 1);
    assert.deepEqual(p.clock.intervals(), [5000]);
    p.clock.advance(5000);
    assert.equal(p.shell.count("play_alarm"), 2);
    assert.deepEqual(pageCalls(p), []);
  });
});

describe("sound controls state", () => {
  const states = [
    { sound: SOUND, text: "\u{1F50A} EIGENER SOUND \u2713", border: "var(--green)", color: "var(--green)", clear: "block", row: "flex" },
    { sound: "", text: "\u{1F50A} ALARM-SOUND", border: "var(--border-hi)", color: "var(--text-dim)", clear: "none", row: "none" },
    { sound: null, text: "\u{1F50A} ALARM-SOUND", border: "var(--border-hi)", color: "var(--text-dim)", clear: "none", row: "none" },
  ];
  for (const s of states) {
    test(`stored sound ${JSON.stringify(s.sound)}`, async () => {
      const p = await dispatchPage({ answers: { get_alarm_sound: s.sound } });
      const pick = p.$("vd-pick-sound");
      assert.equal(pick.textContent, s.text);
      assert.equal(pick.style.borderColor, s.border);
      assert.equal(pick.style.color, s.color);
      assert.equal(p.$("vd-clear-sound").style.display, s.clear);
      assert.equal(p.$("vd-interval-row").style.display, s.row);
    });
  }

  test("a late get_alarm_sound answer after a pick sets the state from that answer", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: HOLD, pick_alarm_sound: SOUND } });
    click(p, p.$("vd-pick-sound"));
    await flush();
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} EIGENER SOUND \u2713");
    p.shell.release("get_alarm_sound", null);
    await flush();
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} ALARM-SOUND");
    assert.equal(p.$("vd-clear-sound").style.display, "none");
  });
});

describe("stored interval", () => {
  const cases = [
    { stored: 0, timer: 2500, value: "2500", label: "2.5 SEK" },
    { stored: null, timer: 2500, value: "2500", label: "2.5 SEK" },
    { stored: 1000, timer: 1000, value: "1000", label: "1 SEK" },
    { stored: 30000, timer: 30000, value: "30000", label: "30 SEK" },
    { stored: 7000, timer: 7000, value: "", label: null },
    // Beyond what a page timer holds: the longest delay it takes.
    { stored: 2 ** 31 - 1, timer: 2 ** 31 - 1, value: "", label: null },
    { stored: 2 ** 31, timer: 2 ** 31 - 1, value: "", label: null },
    { stored: 2 ** 53, timer: 2 ** 31 - 1, value: "", label: null },
  ];
  for (const c of cases) {
    test(`stored ${c.stored}: timer ${c.timer} ms, choice ${c.label ?? "none"}`, async () => {
      const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, get_alarm_interval: c.stored } });
      const select = p.$("vd-interval-select");
      assert.equal(select.value, c.value);
      const selected = [...select.options].filter((o) => o.selected).map((o) => o.textContent);
      assert.deepEqual(selected, c.label === null ? [] : [c.label]);
      p.window.manageAlarmState(true);
      assert.deepEqual(p.clock.intervals(), [c.timer]);
      p.clock.advance(c.timer - 1);
      assert.equal(p.shell.count("play_alarm"), 1);
      p.clock.advance(1);
      assert.equal(p.shell.count("play_alarm"), 2);
    });
  }

  test("an answer that arrives after the controls exist updates the choice", async () => {
    const p = await dispatchPage({ answers: { get_alarm_interval: HOLD } });
    assert.equal(p.$("vd-interval-select").value, "2500");
    p.shell.release("get_alarm_interval", 15000);
    await flush();
    assert.equal(p.$("vd-interval-select").value, "15000");
  });
});

describe("the manageAlarmState wrapper", () => {
  test("without a custom sound the page's function gets the call unchanged", async () => {
    const p = await dispatchPage();
    const self = { caller: "page" };
    p.window.manageAlarmState.call(self, true);
    p.window.manageAlarmState.call(self, false);
    p.window.manageAlarmState(1);
    assert.deepEqual(p.pageCalls(), [[true], [false], [1]]);
    assert.equal(p.window.pageAlarmCalls[0].self, self);
    assert.equal(p.window.pageAlarmCalls[2].self, p.window);
    assert.deepEqual(p.shell.commands(), ["get_alarm_sound", "get_alarm_interval"]);
    assert.deepEqual(p.clock.intervals(), []);
  });

  test("on twice: one immediate play and one timer, the page's function is not called", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND } });
    p.window.manageAlarmState(true);
    p.window.manageAlarmState(true);
    assert.equal(p.shell.count("play_alarm"), 1);
    assert.deepEqual(p.clock.intervals(), [2500]);
    assert.deepEqual(pageCalls(p), []);
    p.clock.advance(2500 * 3);
    assert.equal(p.shell.count("play_alarm"), 4);
    assert.ok(p.shell.calls.filter((c) => c[0] === "play_alarm").every((c) => c.length === 1), "no arguments");
  });

  test("off while on: timer stopped, stop_alarm, page's function with false and the same this", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND } });
    const self = { caller: "page" };
    p.window.manageAlarmState.call(self, true);
    p.window.manageAlarmState.call(self, 0);
    assert.deepEqual(p.clock.intervals(), []);
    assert.deepEqual(p.shell.commands().slice(2), ["play_alarm", "stop_alarm"]);
    assert.deepEqual(p.pageCalls(), [[false]]);
    assert.equal(p.window.pageAlarmCalls[0].self, self);
    p.clock.advance(10000);
    assert.equal(p.shell.count("play_alarm"), 1);
    p.window.manageAlarmState(true);
    assert.equal(p.shell.count("play_alarm"), 2, "a new switch-on starts again");
  });

  test("off while off: stop_alarm and the page's function with false all the same", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, stop_alarm: fail("x") } });
    p.logs.length = 0;
    p.window.manageAlarmState(false);
    await flush();
    assert.deepEqual(p.shell.commands().slice(2), ["stop_alarm"]);
    assert.deepEqual(p.pageCalls(), [[false]]);
    assert.deepEqual(p.logs, [], "a failed stop_alarm is not logged");
  });

  test("a failing play_alarm is logged at every attempt and the timer keeps running", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, play_alarm: fail("Kein Custom-Sound gesetzt") } });
    p.logs.length = 0;
    p.window.manageAlarmState(true);
    await flush();
    p.clock.advance(2500);
    await flush();
    const warning = ["warn", "Vardello: Custom alarm failed", "Kein Custom-Sound gesetzt"];
    assert.deepEqual(scriptLogs(p), [warning, warning]);
    assert.deepEqual(p.clock.intervals(), [2500]);
    assert.deepEqual(pageCalls(p), [], "no fallback to the page's alarm");
  });
});

describe("sound button", () => {
  test("picking while the page's own alarm sounds", async () => {
    const p = await dispatchPage({ answers: { pick_alarm_sound: SOUND } });
    p.window.manageAlarmState(true);
    assert.deepEqual(p.pageCalls(), [[true]]);
    click(p, p.$("vd-pick-sound"));
    await flush();
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} EIGENER SOUND \u2713");
    assert.equal(p.$("vd-pick-sound").style.borderColor, "var(--green)");
    assert.equal(p.shell.count("play_alarm"), 0, "the page's alarm sounds on");
    p.window.manageAlarmState(false);
    assert.deepEqual(p.shell.commands().slice(-1), ["stop_alarm"]);
    assert.deepEqual(p.pageCalls(), [[true], [false]]);
    p.window.manageAlarmState(true);
    assert.equal(p.shell.count("play_alarm"), 1);
    assert.deepEqual(p.pageCalls(), [[true], [false]]);
  });

  test("picking another sound while the custom alarm runs leaves the timer alone", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, pick_alarm_sound: "/other.ogg" } });
    p.window.manageAlarmState(true);
    p.clock.advance(1000);
    click(p, p.$("vd-pick-sound"));
    await flush();
    assert.deepEqual(p.shell.commands().slice(2), ["play_alarm", "pick_alarm_sound"]);
    p.clock.advance(1500);
    assert.equal(p.shell.count("play_alarm"), 2);
    assert.equal(p.shell.count("stop_alarm"), 0);
  });

  test("a cancelled dialog changes nothing; a failure is logged", async () => {
    const p = await dispatchPage({ answers: { pick_alarm_sound: null } });
    click(p, p.$("vd-pick-sound"));
    await flush();
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} ALARM-SOUND");
    p.window.manageAlarmState(true);
    assert.deepEqual(p.pageCalls(), [[true]]);

    p.shell.answers.pick_alarm_sound = fail("Dialog-Fehler");
    p.logs.length = 0;
    click(p, p.$("vd-pick-sound"));
    await flush();
    assert.deepEqual(scriptLogs(p), [["warn", "Vardello: pick_alarm_sound failed", "Dialog-Fehler"]]);
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} ALARM-SOUND");
  });
});

describe("clear button", () => {
  test("clearing while the custom alarm runs", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND } });
    p.window.manageAlarmState(true);
    click(p, p.$("vd-clear-sound"));
    await flush();
    assert.deepEqual(p.shell.commands().slice(2), ["play_alarm", "clear_alarm_sound", "stop_alarm"]);
    assert.deepEqual(p.clock.intervals(), []);
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} ALARM-SOUND");
    assert.equal(p.$("vd-clear-sound").style.display, "none");
    assert.equal(p.$("vd-interval-row").style.display, "none");
    assert.deepEqual(pageCalls(p), [], "the page's alarm is not started");
    p.clock.advance(10000);
    assert.equal(p.shell.count("play_alarm"), 1);
    p.window.manageAlarmState(true);
    assert.deepEqual(p.pageCalls(), [[true]]);
  });

  test("a failed stop_alarm after clearing is ignored", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, stop_alarm: fail("x") } });
    p.logs.length = 0;
    click(p, p.$("vd-clear-sound"));
    await flush();
    assert.deepEqual(p.logs, []);
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} ALARM-SOUND");
  });

  test("a failed clear changes nothing and logs nothing", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, clear_alarm_sound: fail("Store-Fehler: x") } });
    p.window.manageAlarmState(true);
    p.logs.length = 0;
    click(p, p.$("vd-clear-sound"));
    await flush();
    assert.deepEqual(p.logs, []);
    assert.equal(p.shell.count("stop_alarm"), 0);
    assert.deepEqual(p.clock.intervals(), [2500]);
    assert.equal(p.$("vd-pick-sound").textContent, "\u{1F50A} EIGENER SOUND \u2713");
    assert.equal(p.$("vd-clear-sound").style.display, "block");
    p.clock.advance(2500);
    assert.equal(p.shell.count("play_alarm"), 2);
  });
});

describe("interval choice", () => {
  for (const saveFails of [false, true]) {
    test(`changing while the custom alarm runs${saveFails ? ", save failing" : ""}`, async () => {
      const answers = { get_alarm_sound: SOUND };
      if (saveFails) answers.set_alarm_interval = fail("Speichern fehlgeschlagen: disk full");
      const p = await dispatchPage({ answers });
      p.window.manageAlarmState(true);
      p.clock.advance(2000);
      p.logs.length = 0;
      chooseInterval(p, "10000");
      await flush();
      assert.deepEqual(p.shell.calls.at(-1), ["set_alarm_interval", { intervalMs: 10000 }]);
      assert.deepEqual(p.clock.intervals(), [10000]);
      assert.equal(p.shell.count("play_alarm"), 1, "no play at the restart");
      p.clock.advance(9999);
      assert.equal(p.shell.count("play_alarm"), 1);
      p.clock.advance(1);
      assert.equal(p.shell.count("play_alarm"), 2);
      assert.deepEqual(
        scriptLogs(p),
        saveFails ? [["warn", "Vardello: set_alarm_interval failed", "Speichern fehlgeschlagen: disk full"]] : []
      );
    });
  }

  test("changing while the custom alarm is off starts nothing and applies at the next start", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND } });
    chooseInterval(p, "1000");
    await flush();
    assert.deepEqual(p.clock.intervals(), []);
    assert.equal(p.shell.count("play_alarm"), 0);
    p.window.manageAlarmState(true);
    assert.deepEqual(p.clock.intervals(), [1000]);
  });

  test("a value the page added beyond the longest timer delay is stored as it is", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND } });
    p.window.manageAlarmState(true);
    const option = p.document.createElement("option");
    option.value = String(2 ** 32);
    p.$("vd-interval-select").append(option);
    chooseInterval(p, option.value);
    await flush();
    assert.deepEqual(p.shell.calls.at(-1), ["set_alarm_interval", { intervalMs: 2 ** 32 }]);
    assert.deepEqual(p.clock.intervals(), [2 ** 31 - 1]);
  });

  test("the timer is restarted only after the save has answered", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, set_alarm_interval: HOLD } });
    p.window.manageAlarmState(true);
    chooseInterval(p, "5000");
    await flush();
    assert.deepEqual(p.clock.intervals(), [2500]);
    p.shell.release("set_alarm_interval", null);
    await flush();
    assert.deepEqual(p.clock.intervals(), [5000]);
  });
});

describe("manual button", () => {
  test("calls open_manual; a failure is logged", async () => {
    const p = await dispatchPage();
    click(p, p.$("vd-open-manual"));
    await flush();
    assert.deepEqual(p.shell.calls.at(-1), ["open_manual"]);
    assert.equal(p.logs.length, 1);
    p.shell.answers.open_manual = fail("window error");
    click(p, p.$("vd-open-manual"));
    await flush();
    assert.deepEqual(scriptLogs(p).at(-1), ["warn", "Vardello: open_manual failed", "window error"]);
  });
});

describe("hover colours", () => {
  const table = [
    { id: "vd-open-manual", over: ["var(--cyan)", "var(--cyan)"], out: ["var(--border-hi)", "var(--text-dim)"] },
    { id: "vd-pick-sound", over: ["var(--cyan)", "var(--cyan)"], out: ["var(--border-hi)", "var(--text-dim)"] },
    { id: "vd-clear-sound", over: ["var(--cyan)", "var(--cyan)"], out: ["var(--border)", "var(--text-dim)"] },
  ];
  for (const row of table) {
    test(row.id, async () => {
      const p = await dispatchPage({ answers: { get_alarm_sound: SOUND } });
      const el = p.$(row.id);
      hover(p, el, "mouseover");
      assert.deepEqual([el.style.borderColor, el.style.color], row.over);
      hover(p, el, "mouseout");
      assert.deepEqual([el.style.borderColor, el.style.color], row.out);
    });
  }

  test("the sound button loses its green on mouse out until the next update", async () => {
    const p = await dispatchPage({ answers: { get_alarm_sound: SOUND, pick_alarm_sound: SOUND } });
    const pick = p.$("vd-pick-sound");
    hover(p, pick, "mouseover");
    hover(p, pick, "mouseout");
    assert.deepEqual([pick.style.borderColor, pick.style.color], ["var(--border-hi)", "var(--text-dim)"]);
    assert.equal(pick.textContent, "\u{1F50A} EIGENER SOUND \u2713");
    click(p, pick);
    await flush();
    assert.deepEqual([pick.style.borderColor, pick.style.color], ["var(--green)", "var(--green)"]);
  });

  test("manual link under the login card", async () => {
    const p = await homePage();
    const link = p.document.querySelector(".home-card").nextElementSibling.nextElementSibling;
    hover(p, link, "mouseover");
    assert.equal(link.style.color, "var(--cyan)");
    hover(p, link, "mouseout");
    assert.equal(link.style.color, "var(--text-dim)");
  });
});

async function homePage(html = HOME_HTML) {
  const shell = fakeShell();
  const p = openPage({ html, shell });
  await p.loaded;
  await flush();
  return p;
}

describe("hideWebElements", () => {
  const CREDITS = [
    "div",
    { style: "text-align:center; font-size:0.65rem; color:var(--text-dim); letter-spacing:1px;" },
    "Developed with ",
    ["span", { style: "color:#e03030;" }, "\u2665"],
    " by ",
    ["span", { style: "color:var(--text);font-weight:600;letter-spacing:1.5px;" }, "Kalverin - Orvinet Gaming Community"],
    ["br", {}],
    [
      "a",
      { href: CHAT_INVITE_URL, target: "_blank", rel: "noopener", style: "color:var(--cyan);text-decoration:none;letter-spacing:1px;" },
      ["i", { class: "bi bi-discord" }],
      " " + CHAT_INVITE_HOST,
    ],
  ];
  const MANUAL_LINK = [
    "a",
    {
      href: "#",
      style: "display:block;text-align:center;font-size:0.65rem;color:var(--text-dim);text-decoration:none;letter-spacing:1.5px;text-transform:uppercase;font-family:var(--mono);transition:color 0.15s;margin-top:0.2rem",
    },
    "\u{1F4DA} Bedienungsanleitung \u00F6ffnen",
  ];

  test("on the home page: web-only content hidden, card centred, credits and manual link after it", async () => {
    const p = await homePage();
    const q = (s) => p.document.querySelector(s);
    for (const s of [".navbar", "footer", "#cookieNotice", ".vd-download-bar", ".home-hero", ".features-grid"]) {
      assert.equal(q(s).style.display, "none", s);
    }
    const css = (el, names) => names.map((n) => el.style.getPropertyValue(n));
    assert.deepEqual(
      css(q(".app-content"), ["display", "justify-content", "align-items", "height"]),
      ["flex", "center", "center", "100vh"]
    );
    assert.deepEqual(
      css(q(".home-wrap"), ["display", "flex-direction", "justify-content", "align-items", "height", "max-width", "padding", "gap"]),
      ["flex", "column", "center", "center", "100%", "none", "0px", "0.8rem"]
    );
    const card = q(".home-card");
    assert.equal(card.style.width, "380px");
    const credits = card.nextElementSibling;
    const link = credits.nextElementSibling;
    assert.deepEqual(tree(credits), CREDITS);
    assert.deepEqual(tree(link), MANUAL_LINK);
    assert.equal(link.nextElementSibling.id, "after-card");
  });

  test("the manual link opens the manual instead of navigating", async () => {
    const p = await homePage();
    const link = p.document.querySelector(".home-card").nextElementSibling.nextElementSibling;
    const event = new p.window.MouseEvent("click", { bubbles: true, cancelable: true });
    link.dispatchEvent(event);
    await flush();
    assert.equal(event.defaultPrevented, true);
    assert.deepEqual(p.shell.calls.at(-1), ["open_manual"]);
    assert.deepEqual(p.logs, []);
    p.shell.answers.open_manual = fail("kaputt");
    link.dispatchEvent(new p.window.MouseEvent("click", { bubbles: true, cancelable: true }));
    await flush();
    assert.deepEqual(scriptLogs(p), [["warn", "Vardello: open_manual failed", "kaputt"]]);
  });

  test("the home page has no manageAlarmState: retries go on, the rest works", async () => {
    const p = await homePage();
    p.clock.advance(500 + 3000 * 2);
    assert.deepEqual(scriptLogs(p).map((l) => l[1]), Array(3).fill("Vardello: manageAlarmState not found, retrying..."));
    assert.equal(p.window.confirm("?"), true);
    assert.equal(p.document.querySelector(".home-card").style.width, "380px");
  });

  test("only the first match of each selector is hidden", async () => {
    const p = await dispatchPage();
    assert.equal(p.document.querySelector(".navbar").style.display, "none");
    assert.equal(p.$("second-navbar").style.display, "");
  });

  test("a page without those elements is left alone", async () => {
    const html = `<!doctype html><html><body><main id="m">content</main></body></html>`;
    const p = await homePage(html);
    assert.equal(p.document.body.innerHTML, `<main id="m">content</main>`);
    assert.equal(p.document.querySelectorAll("[style]").length, 0);
  });

  test("a card without .home-wrap still gets its width, credits and link", async () => {
    const html = `<!doctype html><html><body><div class="app-content"><div class="home-card">login</div></div></body></html>`;
    const p = await homePage(html);
    const card = p.document.querySelector(".home-card");
    assert.equal(card.style.width, "380px");
    assert.deepEqual(tree(card.nextElementSibling), CREDITS);
    assert.deepEqual(tree(card.nextElementSibling.nextElementSibling), MANUAL_LINK);
    assert.equal(p.document.querySelector(".app-content").getAttribute("style"), null, "no centring without .home-wrap");
  });

  test("a .home-wrap without .app-content is still centred", async () => {
    const html = `<!doctype html><html><body><div class="home-wrap"><div class="home-card">login</div></div></body></html>`;
    const p = await homePage(html);
    assert.equal(p.document.querySelector(".home-wrap").style.flexDirection, "column");
  });
});
