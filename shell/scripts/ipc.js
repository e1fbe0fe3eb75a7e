(function () {
  "use strict";
  // The shell's transport to native code. The invoke key stays inside this
  // closure: a frame that did not get this script cannot make calls.
  const key = "__SHELL_INVOKE_KEY__";
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.shell;
  const callbacks = new Map();

  function invoke(cmd, args) {
    let text;
    try {
      text = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args, key });
    } catch (error) {
      return Promise.reject(String(error));
    }
    if (!handler) return Promise.reject("the command channel is not available");
    return handler.postMessage(text).then((reply) => {
      const answer = JSON.parse(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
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

  Object.defineProperty(window, "__SHELL_INTERNALS__", {
    value: Object.freeze({ invoke, transformCallback, unregisterCallback, runCallback }),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
