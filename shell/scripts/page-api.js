(function () {
  "use strict";
  const internals = window.__SHELL_INTERNALS__;
  let mockHandler = null;

  function invoke(cmd, args) {
    if (mockHandler) {
      try {
        return Promise.resolve(mockHandler(cmd, args === undefined ? {} : args));
      } catch (error) {
        return Promise.reject(error);
      }
    }
    return internals.invoke(cmd, args);
  }

  const core = Object.freeze({
    invoke,
    transformCallback: internals.transformCallback,
    unregisterCallback: internals.unregisterCallback,
  });

  // Lets a page's own tests stand in for native calls.
  const mocks = Object.freeze({
    mockIPC(handler) {
      mockHandler = handler;
    },
    clearMocks() {
      mockHandler = null;
    },
  });

  const plugin = (group, command) => "plugin:" + group + "|" + command;

  async function listen(event, handler, options) {
    const target = (options && options.target) || { kind: "Any" };
    const id = internals.transformCallback(handler);
    const eventId = await invoke(plugin("event", "listen"), { event, target, handler: id });
    return () => {
      internals.unregisterCallback(id);
      return invoke(plugin("event", "unlisten"), { event, eventId });
    };
  }

  async function once(event, handler, options) {
    let unlisten = null;
    unlisten = await listen(
      event,
      (e) => {
        if (unlisten) unlisten();
        handler(e);
      },
      options
    );
    return unlisten;
  }

  const event = Object.freeze({
    listen,
    once,
    emit: (event, payload) => invoke(plugin("event", "emit"), { event, payload }),
    emitTo: (target, event, payload) =>
      invoke(plugin("event", "emit_to"), {
        target: typeof target === "string" ? { kind: "AnyLabel", label: target } : target,
        event,
        payload,
      }),
  });

  Object.defineProperty(window, "__SHELL__", {
    value: {
      app: {},
      core,
      dpi: {},
      event,
      image: {},
      menu: {},
      mocks,
      path: {},
      tray: {},
      webview: {},
      webviewWindow: {},
      window: {},
    },
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
