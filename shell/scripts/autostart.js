(function () {
  "use strict";
  // Start at login, for pages that have the shell's page API.
  const shell = window.__SHELL__;
  if (!shell) return;
  const invoke = (command) => shell.core.invoke("plugin:autostart|" + command);
  shell.autostart = Object.freeze({
    enable: () => invoke("enable"),
    disable: () => invoke("disable"),
    isEnabled: () => invoke("is_enabled"),
  });
})();
