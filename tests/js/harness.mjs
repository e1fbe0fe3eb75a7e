// Shared test harness for the page scripts: loads a script the way the build
// does (placeholders substituted), runs it in jsdom before the page's own
// scripts, with a fake clock and a fake shell page API.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { JSDOM, VirtualConsole } from "jsdom";

export const CHAT_INVITE_URL = "https://chat.orvinet.example/invite";
export const CHAT_INVITE_HOST = "chat.orvinet.example";

const scriptsDir = fileURLToPath(new URL("../../scripts/", import.meta.url));

export function rawScript(name) {
  return readFileSync(scriptsDir + name, "utf8");
}

const SCRIPT_OPENING = "\n(function () {\n";

// The script as src/CMakeLists.txt builds it: page-common.js at the top of its
// function, then the placeholders substituted.
export function scriptSource(name) {
  const text = rawScript(name);
  if (!text.startsWith(SCRIPT_OPENING)) throw new Error(name + " does not open as the build expects");
  return (SCRIPT_OPENING + rawScript("page-common.js") + text.slice(SCRIPT_OPENING.length))
    .replaceAll("@VARDELLO_CHAT_INVITE_URL@", CHAT_INVITE_URL)
    .replaceAll("@VARDELLO_CHAT_INVITE_HOST@", CHAT_INVITE_HOST);
}

// Deterministic timers installed into the page's window.
export class FakeClock {
  constructor() {
    this.now = 0;
    this.nextId = 1;
    this.timers = new Map();
  }

  install(window) {
    window.setTimeout = (fn, ms = 0, ...args) => this.#add(fn, ms, false, args);
    window.setInterval = (fn, ms = 0, ...args) => this.#add(fn, ms, true, args);
    window.clearTimeout = (id) => this.timers.delete(id);
    window.clearInterval = (id) => this.timers.delete(id);
  }

  #add(fn, ms, repeat, args) {
    const id = this.nextId++;
    const delay = Math.max(0, Number(ms) || 0);
    this.timers.set(id, { fn, delay, at: this.now + delay, repeat, args });
    return id;
  }

  // Runs every timer that falls due within the next `ms` milliseconds, in order.
  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      let nextId = null;
      let next = null;
      for (const [id, t] of this.timers) {
        if (t.at <= end && (next === null || t.at < next.at)) {
          nextId = id;
          next = t;
        }
      }
      if (next === null) break;
      this.now = next.at;
      if (next.repeat) next.at += Math.max(1, next.delay);
      else this.timers.delete(nextId);
      next.fn(...next.args);
    }
    this.now = end;
  }

  intervals() {
    return [...this.timers.values()].filter((t) => t.repeat).map((t) => t.delay);
  }

  timeouts() {
    return [...this.timers.values()].filter((t) => !t.repeat).map((t) => t.at - this.now);
  }
}

export function fail(text) {
  return { failWith: text };
}

export const HOLD = Symbol("hold");

const defaultAnswers = {
  get_alarm_sound: null,
  get_alarm_interval: 2500,
};

// A fake `__SHELL__.core.invoke`: records each call and answers from `answers`
// (a value resolves, fail(text) rejects with the text, HOLD keeps the promise
// open until the test settles it through `held`).
export function fakeShell(answers = {}) {
  const shell = {
    answers: { ...defaultAnswers, ...answers },
    calls: [],
    held: [],
    invoke(cmd, args) {
      // Arguments travel as JSON, as over the shell's command channel.
      shell.calls.push(args === undefined ? [cmd] : [cmd, JSON.parse(JSON.stringify(args))]);
      const answer = Object.hasOwn(shell.answers, cmd) ? shell.answers[cmd] : null;
      if (answer === HOLD) {
        return new Promise((resolve, reject) => shell.held.push({ cmd, resolve, reject }));
      }
      if (answer !== null && typeof answer === "object" && "failWith" in answer) {
        return Promise.reject(answer.failWith);
      }
      return Promise.resolve(answer);
    },
    commands() {
      return shell.calls.map((c) => c[0]);
    },
    count(cmd) {
      return shell.calls.filter((c) => c[0] === cmd).length;
    },
    release(cmd, value) {
      const i = shell.held.findIndex((h) => h.cmd === cmd);
      if (i < 0) throw new Error("no held call of " + cmd);
      shell.held.splice(i, 1)[0].resolve(value);
    },
  };
  return shell;
}

// Stands in for the remote page's own alarm function.
export const PAGE_ALARM_SCRIPT = `
  window.pageAlarmCalls = [];
  function manageAlarmState(on) {
    pageAlarmCalls.push({ self: this, args: Array.prototype.slice.call(arguments) });
  }
`;

const opened = [];

// Opens a page and runs `script` on it at document start, then `page` as the
// page's own script. With `start: false` the test runs the script itself
// later through `run()`, e.g. once the document is complete.
export function openPage({
  html = "<!doctype html><html><head></head><body></body></html>",
  script = "alarm-bridge.js",
  shell = fakeShell(),
  withShell = true,
  page = "",
  start = true,
} = {}) {
  const virtualConsole = new VirtualConsole();
  const logs = [];
  const errors = [];
  for (const level of ["log", "info", "warn", "error", "debug"]) {
    virtualConsole.on(level, (...args) => logs.push({ level, args }));
  }
  virtualConsole.on("jsdomError", (e) => errors.push(e));
  const dom = new JSDOM(html, {
    runScripts: "outside-only",
    virtualConsole,
    url: "https://dispatch.orvinet.example/",
  });
  const { window } = dom;
  const clock = new FakeClock();
  clock.install(window);
  if (withShell) window.__SHELL__ = { core: { invoke: shell.invoke } };
  const loaded = new Promise((resolve) => window.addEventListener("load", resolve));
  const p = { dom, window, document: window.document, clock, shell, logs, errors, loaded };
  p.namesBefore = new Set(Object.getOwnPropertyNames(window));
  p.run = () => {
    try {
      window.eval(scriptSource(script));
    } catch (e) {
      p.scriptError = e;
    }
  };
  opened.push(p);
  if (start) p.run();
  if (page) window.eval(page);
  return p;
}

// Lets every pending promise reaction run.
export function flush() {
  return new Promise((resolve) => setImmediate(resolve));
}

export function closeAll() {
  const errors = [];
  for (const p of opened.splice(0)) {
    errors.push(...p.errors.map((e) => String(e.message || e)));
    p.window.close();
  }
  return errors;
}

// A node as plain data: text nodes as strings, elements as
// [tag, {attributes}, ...children], so markup compares exactly without
// depending on the order in which attributes were set.
export function tree(node) {
  if (node.nodeType === 3) return node.data;
  const attrs = {};
  for (const a of node.attributes) attrs[a.name] = a.value;
  return [node.localName, attrs, ...[...node.childNodes].map(tree)];
}

// Declarations of a style text, in order.
export function declarations(styleText) {
  return styleText
    .split(";")
    .map((d) => d.trim())
    .filter((d) => d !== "")
    .map((d) => {
      const i = d.indexOf(":");
      return d.slice(0, i).trim() + ":" + d.slice(i + 1).trim();
    });
}
