(function () {
  "use strict";
  // The dialog plug-in's page API, and alert/confirm carried to native dialogs
  // (the web view's own would block the page).
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = shell.core.invoke;
  const command = (name) => "plugin:dialog|" + name;
  // Like the browser's: a missing message is the empty text.
  const text = (message) => (message === undefined ? "" : String(message));

  function messageArgs(message, options) {
    const o = options || {};
    return {
      message: text(message),
      title: o.title,
      kind: o.kind,
      okLabel: o.okLabel,
      cancelLabel: o.cancelLabel,
    };
  }

  shell.dialog = Object.freeze({
    ask: (message, options) => invoke(command("ask"), messageArgs(message, options)),
    confirm: (message, options) => invoke(command("confirm"), messageArgs(message, options)),
    message: (message, options) => invoke(command("message"), messageArgs(message, options)),
    open: (options) => invoke(command("open"), options || {}),
    save: (options) => invoke(command("save"), options || {}),
  });

  window.alert = function alert(message) {
    invoke(command("message"), { message: text(message) });
  };
  window.confirm = function confirm(message) {
    return invoke(command("confirm"), { message: text(message) });
  };
})();
