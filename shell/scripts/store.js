(function () {
  "use strict";
  // The store plug-in's page API: window.__SHELL__.store.load(path) gives a
  // store whose methods call "plugin:store|<command>" with its resource id.
  const shell = window.__SHELL__;
  if (!shell) return;

  const call = (command, args) => shell.core.invoke("plugin:store|" + command, args);

  class Store {
    constructor(rid) {
      this.rid = rid;
    }

    set(key, value) {
      return call("set", { rid: this.rid, key, value });
    }

    // The value, or undefined when the key is absent.
    async get(key) {
      const [value, exists] = await call("get", { rid: this.rid, key });
      return exists ? value : undefined;
    }

    has(key) {
      return call("has", { rid: this.rid, key });
    }

    // Whether an entry was removed.
    delete(key) {
      return call("delete", { rid: this.rid, key });
    }

    // Calls back with (key, value) on every change of this store; value is
    // undefined for a removed entry. Gives a promise of the function that stops listening.
    onChange(callback) {
      return shell.event.listen("store://change", (event) => {
        const change = event.payload;
        if (change.resourceId !== this.rid) return;
        callback(change.key, change.exists ? change.value : undefined);
      });
    }

    onKeyChange(key, callback) {
      return this.onChange((changed, value) => {
        if (changed === key) callback(value);
      });
    }

    // Forgets the resource id; the store itself stays loaded in the application.
    close() {
      return shell.core.invoke("plugin:resources|close", { rid: this.rid });
    }
  }

  // The commands that take nothing but the store.
  for (const command of ["clear", "reset", "keys", "values", "entries", "length", "reload", "save"]) {
    Object.defineProperty(Store.prototype, command, {
      value: function () {
        return call(command, { rid: this.rid });
      },
      writable: true,
      configurable: true,
    });
  }

  async function load(path, options) {
    const args = options === undefined ? { path } : { path, options };
    return new Store(await call("load", args));
  }

  // The store already loaded for path, or null.
  async function getStore(path) {
    const rid = await call("get_store", { path });
    return rid === null ? null : new Store(rid);
  }

  shell.store = Object.freeze({ Store, load, getStore });
})();
