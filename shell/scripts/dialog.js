(function () {
  "use strict";
  // filled in with the dialog plug-in
})();
