
(function () {
  acceptConfirmations();

  const CHAT_INVITE_URL = "@VARDELLO_CHAT_INVITE_URL@";
  const CHAT_INVITE_HOST = "@VARDELLO_CHAT_INVITE_HOST@";

  function customizeManual() {
    hideFirst([".navbar", "footer", "#cookieNotice", ".vd-download-bar"]);

    // Each document gets the footer once, however often this runs.
    if (document.getElementById("vd-manual-footer")) {
      return;
    }

    const footer = element("div", {
      id: "vd-manual-footer",
      style: [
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
      ].join(";"),
    });
    appendCredits(
      footer,
      "color:var(--text,#ddd);font-weight:600;letter-spacing:1.5px;",
      "Kalverin \u2014 Orvinet Gaming Community"
    );
    footer.appendChild(document.createTextNode(" \u00A0\u2022\u00A0 "));
    footer.appendChild(
      chatLink(CHAT_INVITE_URL, "color:var(--cyan,#00bcd4);text-decoration:none;letter-spacing:1px;", CHAT_INVITE_HOST)
    );

    document.body.appendChild(footer);
    // Keeps the fixed footer from covering the end of the page.
    document.body.style.paddingBottom = "2.5rem";
  }

  whenLoaded(customizeManual);
})();
