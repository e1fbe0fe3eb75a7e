(function () {
  "use strict";
  // document.open() drops every listener of the document and runs its user
  // scripts again; the first run's objects stay and are not redefinable, so
  // the first run listens anew instead.
  const LISTEN = Symbol.for("shell:listen");
  if (window.__SHELL_INTERNALS__) {
    const listenAgain = window.__SHELL_INTERNALS__[LISTEN];
    if (typeof listenAgain === "function") listenAgain();
    return;
  }
  // The page's half of the command channel. A call leaves as text in a DOM
  // event to the shell's own script world (transport.js), which holds the
  // invoke key and adds this document's address; the answer comes back the
  // same way. Nothing here is worth stealing: page script can send only what
  // it could send through invoke.
  const CALL = "shell:call";
  const ANSWER = "shell:answer";
  const HELLO = "shell:hello";
  const READY = "shell:ready";
  const callbacks = new Map();
  const pending = new Map();
  let nextId = 1;
  let ready = false;
  let queued = [];

  function announce(type, detail) {
    document.dispatchEvent(new CustomEvent(type, { detail }));
  }

  // Every call's event is one object filled anew: a new event per call, with
  // its wrapper in each script world, was most of the garbage a call left. An
  // event still being dispatched (a call made from a listener of its own
  // dispatch) cannot be filled again, so that one call gets a new event.
  const callEvent = new CustomEvent(CALL);
  function sendCall(text) {
    if (callEvent.eventPhase !== Event.NONE) return announce(CALL, text);
    callEvent.initCustomEvent(CALL, false, false, text);
    document.dispatchEvent(callEvent);
  }

  function answered(event) {
    if (typeof event.detail !== "string") return;
    let answer;
    try {
      answer = JSON.parse(event.detail);
    } catch (error) {
      return;
    }
    const entry = answer && pending.get(answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    if (answer.reply === undefined) entry.reject(answer.error);
    else if (answer.reply.ok) entry.resolve(answer.reply.value);
    else entry.reject(answer.reply.value);
  }

  function heardReady() {
    if (ready) return;
    ready = true;
    for (const text of queued) sendCall(text);
    queued = [];
  }

  // Adding a listener that is there is a no-op.
  function listen() {
    document.addEventListener(ANSWER, answered);
    document.addEventListener(READY, heardReady);
  }

  function invoke(cmd, args) {
    const id = nextId++;
    let text;
    try {
      text = JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      if (ready) {
        sendCall(text);
      } else {
        queued.push(text);
        announce(HELLO);
      }
    });
  }

  function randomId() {
    return window.crypto.getRandomValues(new Uint32Array(1))[0];
  }

  // Registers a function that native code may call back later, by number.
  function transformCallback(callback, once) {
    let id = randomId();
    while (callbacks.has(id)) id = randomId();
    callbacks.set(id, { callback, once: Boolean(once) });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, data) {
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    if (typeof entry.callback === "function") entry.callback(data);
  }

  listen();
  announce(HELLO);

  Object.defineProperty(window, "__SHELL_INTERNALS__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback, [LISTEN]: listen }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
