(function () {
  "use strict";
  // filled in with the autostart plug-in
})();
