(function () {
  "use strict";
  // filled in with the store plug-in
})();
