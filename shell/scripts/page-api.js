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

  const group = (name) => (command, args) => invoke(plugin(name, command), args);
  const closeResource = (rid) => invoke(plugin("resources", "close"), { rid });
  // Arguments that name a window or web view: none for the caller's own.
  const labelled = (label, args) => Object.assign(label == null ? {} : { label }, args);

  // ---- dpi: sizes and positions in logical or physical pixels ----

  // A logical and a physical kind of the same pair of numbers (a, b).
  function dpiPair(a, b) {
    class Logical {
      constructor(first, second) {
        this.type = "Logical";
        this[a] = first;
        this[b] = second;
      }
      toPhysical(scaleFactor) {
        return new Physical(Math.round(this[a] * scaleFactor), Math.round(this[b] * scaleFactor));
      }
    }
    class Physical {
      constructor(first, second) {
        this.type = "Physical";
        this[a] = first;
        this[b] = second;
      }
      toLogical(scaleFactor) {
        return new Logical(this[a] / scaleFactor, this[b] / scaleFactor);
      }
    }
    return [Logical, Physical];
  }
  const [LogicalSize, PhysicalSize] = dpiPair("width", "height");
  const [LogicalPosition, PhysicalPosition] = dpiPair("x", "y");
  const dpi = Object.freeze({ LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition });

  const toSize = (s) => new PhysicalSize(s.width, s.height);
  const toPosition = (p) => new PhysicalPosition(p.x, p.y);
  const toMonitor = (m) =>
    m && {
      name: m.name,
      position: toPosition(m.position),
      size: toSize(m.size),
      scaleFactor: m.scaleFactor,
      workArea: { position: toPosition(m.workArea.position), size: toSize(m.workArea.size) },
    };

  // ---- app ----

  const appCall = group("app");
  const app = Object.freeze({
    getVersion: () => appCall("version"),
    getName: () => appCall("name"),
    getIdentifier: () => appCall("identifier"),
    getShellVersion: () => appCall("shell_version"),
    getBundleType: () => appCall("bundle_type"),
    async registerListener(event, handler) {
      const id = internals.transformCallback(handler);
      await appCall("register_listener", { event, handler: id });
      return () => {
        internals.unregisterCallback(id);
        return appCall("remove_listener", { event, handler: id });
      };
    },
  });

  // ---- image ----

  const imageCall = group("image");
  const byteList = (bytes) => Array.from(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);

  class Image {
    constructor(rid) {
      this.rid = rid;
    }
    static async new(rgba, width, height) {
      return new Image(await imageCall("new", { rgba: byteList(rgba), width, height }));
    }
    static async fromBytes(bytes) {
      return new Image(await imageCall("from_bytes", { bytes: byteList(bytes) }));
    }
    static async fromPath(path) {
      return new Image(await imageCall("from_path", { path }));
    }
    async rgba() {
      return new Uint8Array(await imageCall("rgba", { rid: this.rid }));
    }
    size() {
      return imageCall("size", { rid: this.rid });
    }
    close() {
      return closeResource(this.rid);
    }
  }
  const image = Object.freeze({ Image });
  const imageRid = (icon) => (icon == null ? null : typeof icon === "number" ? icon : icon.rid);

  // ---- menu ----

  const menuCall = group("menu");

  class MenuItemBase {
    constructor(rid, id, kind) {
      this.rid = rid;
      this.id = id;
      this.kind = kind;
    }
    close() {
      return closeResource(this.rid);
    }
  }
  // Text, enabled state and accelerator: every kind but a whole menu.
  class MenuEntry extends MenuItemBase {
    text() {
      return menuCall("text", { rid: this.rid });
    }
    setText(text) {
      return menuCall("set_text", { rid: this.rid, text });
    }
    isEnabled() {
      return menuCall("is_enabled", { rid: this.rid });
    }
    setEnabled(enabled) {
      return menuCall("set_enabled", { rid: this.rid, enabled });
    }
    setAccelerator(accelerator) {
      return menuCall("set_accelerator", { rid: this.rid, accelerator });
    }
  }

  async function newMenuItem(Kind, kind, options) {
    const opts = Object.assign({}, options);
    let handler;
    if (typeof opts.action === "function") handler = internals.transformCallback(opts.action);
    delete opts.action;
    if (Array.isArray(opts.items)) opts.items = opts.items.map((item) => item.rid);
    if ("icon" in opts) opts.icon = imageRid(opts.icon);
    const made = await menuCall("new", { kind, options: opts, handler });
    return new Kind(made.rid, made.id, kind);
  }

  class MenuItem extends MenuEntry {
    static new(options) {
      return newMenuItem(MenuItem, "MenuItem", options);
    }
  }
  class CheckMenuItem extends MenuEntry {
    static new(options) {
      return newMenuItem(CheckMenuItem, "Check", options);
    }
    isChecked() {
      return menuCall("is_checked", { rid: this.rid });
    }
    setChecked(checked) {
      return menuCall("set_checked", { rid: this.rid, checked });
    }
  }
  class IconMenuItem extends MenuEntry {
    static new(options) {
      return newMenuItem(IconMenuItem, "Icon", options);
    }
    setIcon(icon) {
      return menuCall("set_icon", { rid: this.rid, icon: imageRid(icon) });
    }
  }
  class PredefinedMenuItem extends MenuEntry {
    static new(options) {
      return newMenuItem(PredefinedMenuItem, "Predefined", options);
    }
  }

  const kinds = {};
  const fromDescription = (d) => d && new kinds[d.kind](d.rid, d.id, d.kind);

  // What holds items: a menu and a submenu.
  const holder = (Base) =>
    class extends Base {
      append(items) {
        return menuCall("append", { rid: this.rid, items: [].concat(items).map((i) => i.rid) });
      }
      prepend(items) {
        return menuCall("prepend", { rid: this.rid, items: [].concat(items).map((i) => i.rid) });
      }
      insert(items, position) {
        return menuCall("insert", { rid: this.rid, items: [].concat(items).map((i) => i.rid), position });
      }
      remove(item) {
        return menuCall("remove", { rid: this.rid, item: item.rid });
      }
      async removeAt(position) {
        return fromDescription(await menuCall("remove_at", { rid: this.rid, position }));
      }
      async items() {
        return (await menuCall("items", { rid: this.rid })).map(fromDescription);
      }
      async get(id) {
        return fromDescription(await menuCall("get", { rid: this.rid, id }));
      }
      popup(at, window) {
        return menuCall("popup", { rid: this.rid, at: at || null, window: window == null ? undefined : window.label || window });
      }
    };

  class Submenu extends holder(MenuEntry) {
    static new(options) {
      return newMenuItem(Submenu, "Submenu", options);
    }
  }
  class Menu extends holder(MenuItemBase) {
    static new(options) {
      return newMenuItem(Menu, "Menu", options);
    }
    static async default() {
      const made = await menuCall("create_default");
      return new Menu(made.rid, made.id, "Menu");
    }
    setAsAppMenu() {
      return menuCall("set_as_app_menu", { rid: this.rid });
    }
    setAsWindowMenu(window) {
      return menuCall("set_as_window_menu", {
        rid: this.rid,
        window: window == null ? undefined : window.label || window,
      });
    }
  }
  Object.assign(kinds, {
    Menu,
    Submenu,
    MenuItem,
    Check: CheckMenuItem,
    Icon: IconMenuItem,
    Predefined: PredefinedMenuItem,
  });
  const menu = Object.freeze({ Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem });

  // ---- path ----

  const pathCall = group("path");
  const BaseDirectory = Object.freeze({
    Config: "config",
    Data: "data",
    Cache: "cache",
    Home: "home",
    Temp: "temp",
    AppConfig: "appConfig",
    AppData: "appData",
    AppCache: "appCache",
    AppLog: "appLog",
  });
  const dir = (directory) => () => pathCall("resolve_directory", { directory });
  const path = Object.freeze({
    BaseDirectory,
    sep: "/",
    delimiter: ":",
    configDir: dir("config"),
    dataDir: dir("data"),
    cacheDir: dir("cache"),
    homeDir: dir("home"),
    tempDir: dir("temp"),
    appConfigDir: dir("appConfig"),
    appDataDir: dir("appData"),
    appCacheDir: dir("appCache"),
    appLogDir: dir("appLog"),
    resolve: (...paths) => pathCall("resolve", { paths }),
    normalize: (p) => pathCall("normalize", { path: p }),
    join: (...paths) => pathCall("join", { paths }),
    dirname: (p) => pathCall("dirname", { path: p }),
    extname: (p) => pathCall("extname", { path: p }),
    basename: (p, ext) => pathCall("basename", { path: p, ext }),
    isAbsolute: (p) => pathCall("is_absolute", { path: p }),
  });

  // ---- tray: this shell has no tray, so every call is answered "not found" ----

  const trayCall = group("tray");
  class TrayIcon {
    constructor(rid, id) {
      this.rid = rid;
      this.id = id;
    }
    static async new(options) {
      const rid = await trayCall("new", { options: options || {} });
      return new TrayIcon(rid, options && options.id);
    }
    static getById(id) {
      return trayCall("get_by_id", { id });
    }
    static removeById(id) {
      return trayCall("remove_by_id", { id });
    }
    setIcon(icon) {
      return trayCall("set_icon", { rid: this.rid, icon: imageRid(icon) });
    }
    setIconAsTemplate(asTemplate) {
      return trayCall("set_icon_as_template", { rid: this.rid, asTemplate });
    }
    setMenu(menu) {
      return trayCall("set_menu", { rid: this.rid, menu: menu ? menu.rid : null });
    }
    setShowMenuOnLeftClick(onLeft) {
      return trayCall("set_show_menu_on_left_click", { rid: this.rid, onLeft });
    }
    setTempDirPath(path) {
      return trayCall("set_temp_dir_path", { rid: this.rid, path });
    }
    setTitle(title) {
      return trayCall("set_title", { rid: this.rid, title });
    }
    setTooltip(tooltip) {
      return trayCall("set_tooltip", { rid: this.rid, tooltip });
    }
    setVisible(visible) {
      return trayCall("set_visible", { rid: this.rid, visible });
    }
  }
  const tray = Object.freeze({ TrayIcon });

  // ---- window ----

  const windowCall = group("window");
  // Events for one target: a null label is the calling page's own window.
  const targeted = (kind) => ({
    listen(event, handler) {
      return listen(event, handler, { target: { kind, label: this.label } });
    },
    once(event, handler) {
      return once(event, handler, { target: { kind, label: this.label } });
    },
    emit: (event, payload) => invoke(plugin("event", "emit"), { event, payload }),
    emitTo: (target, event, payload) => invoke(plugin("event", "emit_to"), { target, event, payload }),
  });

  const windowMethods = {};
  const asIs = (x) => x;
  for (const [method, command, wrap] of [
    ["scaleFactor", "scale_factor", asIs],
    ["innerPosition", "inner_position", toPosition],
    ["outerPosition", "outer_position", toPosition],
    ["innerSize", "inner_size", toSize],
    ["outerSize", "outer_size", toSize],
    ["isFullscreen", "is_fullscreen", asIs],
    ["isMinimized", "is_minimized", asIs],
    ["isMaximized", "is_maximized", asIs],
    ["isFocused", "is_focused", asIs],
    ["isDecorated", "is_decorated", asIs],
    ["isResizable", "is_resizable", asIs],
    ["isMaximizable", "is_maximizable", asIs],
    ["isMinimizable", "is_minimizable", asIs],
    ["isClosable", "is_closable", asIs],
    ["isVisible", "is_visible", asIs],
    ["isEnabled", "is_enabled", asIs],
    ["isAlwaysOnTop", "is_always_on_top", asIs],
    ["title", "title", asIs],
    ["theme", "theme", asIs],
    ["currentMonitor", "current_monitor", toMonitor],
    ["close", "close", asIs],
    ["hide", "hide", asIs],
    ["show", "show", asIs],
    ["maximize", "maximize", asIs],
    ["unmaximize", "unmaximize", asIs],
    ["toggleMaximize", "toggle_maximize", asIs],
    ["internalToggleMaximize", "internal_toggle_maximize", asIs],
    ["minimize", "minimize", asIs],
    ["unminimize", "unminimize", asIs],
    ["setFocus", "set_focus", asIs],
    ["startDragging", "start_dragging", asIs],
  ]) {
    windowMethods[method] = async function () {
      return wrap(await windowCall(command, labelled(this.label)));
    };
  }
  windowMethods.setFullscreen = function (value) {
    return windowCall("set_fullscreen", labelled(this.label, { value }));
  };

  // A window or web view by label; a null label is the calling page's own.
  class Labelled {
    constructor(label) {
      this.label = label == null ? null : label;
    }
  }

  class Window extends Labelled {}
  Object.assign(Window.prototype, windowMethods, targeted("Window"));

  const window_ = Object.freeze({
    Window,
    getCurrentWindow: () => new Window(null),
    getAllWindows: async () => (await windowCall("get_all_windows")).map((label) => new Window(label)),
    primaryMonitor: async () => toMonitor(await windowCall("primary_monitor")),
    availableMonitors: async () => (await windowCall("available_monitors")).map(toMonitor),
    monitorFromPoint: async (x, y) => toMonitor(await windowCall("monitor_from_point", { x, y })),
    cursorPosition: async () => toPosition(await windowCall("cursor_position")),
  });

  // ---- webview and webviewWindow ----

  const webviewCall = group("webview");
  const webviewMethods = {
    async position() {
      return toPosition(await webviewCall("webview_position", labelled(this.label)));
    },
    async size() {
      return toSize(await webviewCall("webview_size", labelled(this.label)));
    },
    internalToggleDevtools() {
      return webviewCall("internal_toggle_devtools", labelled(this.label));
    },
  };

  class Webview extends Labelled {}
  Object.assign(Webview.prototype, webviewMethods, targeted("Webview"));

  const webview = Object.freeze({
    Webview,
    getCurrentWebview: () => new Webview(null),
    getAllWebviews: async () => (await webviewCall("get_all_webviews")).map((w) => new Webview(w.label)),
  });

  // A window and the one web view it holds.
  class WebviewWindow extends Window {}
  Object.assign(WebviewWindow.prototype, webviewMethods, targeted("WebviewWindow"));

  const webviewWindow = Object.freeze({
    WebviewWindow,
    getCurrentWebviewWindow: () => new WebviewWindow(null),
    getAllWebviewWindows: async () =>
      (await windowCall("get_all_windows")).map((label) => new WebviewWindow(label)),
  });

  Object.defineProperty(window, "__SHELL__", {
    value: {
      app,
      core,
      dpi,
      event,
      image,
      menu,
      mocks,
      path,
      tray,
      webview,
      webviewWindow,
      window: window_,
    },
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
