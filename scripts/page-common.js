  // Helpers of both page scripts. The build puts these lines at the top of
  // each script's function, so they only declare functions: nothing runs and
  // no global name is added until a script calls them.

  // A desktop window has no one to ask: every confirmation counts as yes.
  function acceptConfirmations() {
    window.confirm = function () {
      return true;
    };
  }

  function whenLoaded(fn) {
    if (document.readyState === "complete") {
      fn();
    } else {
      window.addEventListener("load", fn);
    }
  }

  // Hides the first match of each selector.
  function hideFirst(selectors) {
    selectors.forEach(function (selector) {
      const el = document.querySelector(selector);
      if (el) {
        el.style.display = "none";
      }
    });
  }

  // A new element with the attributes in the order given, and its text.
  function element(tag, attributes, text) {
    const el = document.createElement(tag);
    Object.keys(attributes).forEach(function (name) {
      el.setAttribute(name, attributes[name]);
    });
    if (text !== undefined) {
      el.textContent = text;
    }
    return el;
  }

  // The chat invite opens outside the app's window.
  function chatLink(url, style, text) {
    return element("a", { href: url, target: "_blank", rel: "noopener", style: style }, text);
  }

  function appendCredits(parent, authorStyle, author) {
    parent.appendChild(document.createTextNode("Developed with "));
    parent.appendChild(element("span", { style: "color:#e03030;" }, "\u2665"));
    parent.appendChild(document.createTextNode(" by "));
    parent.appendChild(element("span", { style: authorStyle }, author));
  }
