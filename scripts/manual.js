
(function () {
  // A desktop window has no one to ask: every confirmation counts as yes.
  window.confirm = function () {
    return true;
  };

  const CHAT_INVITE_URL = "@VARDELLO_CHAT_INVITE_URL@";
  const CHAT_INVITE_HOST = "@VARDELLO_CHAT_INVITE_HOST@";

  function customizeManual() {
    [".navbar", "footer", "#cookieNotice", ".vd-download-bar"].forEach(function (selector) {
      const el = document.querySelector(selector);
      if (el) {
        el.style.display = "none";
      }
    });

    // Each document gets the footer once, however often this runs.
    if (document.getElementById("vd-manual-footer")) {
      return;
    }

    const footer = document.createElement("div");
    footer.id = "vd-manual-footer";
    footer.setAttribute(
      "style",
      [
        "position:fixed",
        "bottom:0",
        "left:0",
        "right:0",
        "padding:0.4rem 1rem",
        "text-align:center",
        "font-size:0.65rem",
        "letter-spacing:1px",
        "color:var(--text-dim,#888)",
        "background:var(--bg-card,#0d0d1a)",
        "border-top:1px solid var(--border,#2a2a4a)",
        "z-index:9999",
      ].join(";")
    );

    const heart = document.createElement("span");
    heart.setAttribute("style", "color:#e03030;");
    heart.textContent = "\u2665";
    const author = document.createElement("span");
    author.setAttribute("style", "color:var(--text,#ddd);font-weight:600;letter-spacing:1.5px;");
    author.textContent = "Kalverin \u2014 Orvinet Gaming Community";
    const chatLink = document.createElement("a");
    chatLink.setAttribute("href", CHAT_INVITE_URL);
    chatLink.setAttribute("target", "_blank");
    chatLink.setAttribute("rel", "noopener");
    chatLink.setAttribute("style", "color:var(--cyan,#00bcd4);text-decoration:none;letter-spacing:1px;");
    chatLink.textContent = CHAT_INVITE_HOST;

    footer.appendChild(document.createTextNode("Developed with "));
    footer.appendChild(heart);
    footer.appendChild(document.createTextNode(" by "));
    footer.appendChild(author);
    footer.appendChild(document.createTextNode(" \u00A0\u2022\u00A0 "));
    footer.appendChild(chatLink);

    document.body.appendChild(footer);
    // Keeps the fixed footer from covering the end of the page.
    document.body.style.paddingBottom = "2.5rem";
  }

  if (document.readyState === "complete") {
    customizeManual();
  } else {
    window.addEventListener("load", customizeManual);
  }
})();
