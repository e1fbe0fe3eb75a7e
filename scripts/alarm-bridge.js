
(function () {
  // Without the shell's page API there is nothing to bridge to: this line
  // throws and the script stops before it touches the page.
  const invoke = window.__SHELL__.core.invoke.bind(window.__SHELL__.core);

  let hasCustomSound = false;
  let alarmIntervalMs = 2500;
  let customAlarmInterval = null;

  // Page timers keep their delay in 32 bits: a longer one would fire at once,
  // so the repeat timer waits at most this long.
  const MAX_TIMER_DELAY_MS = 2147483647;

  const CHAT_INVITE_URL = "@VARDELLO_CHAT_INVITE_URL@";
  const CHAT_INVITE_HOST = "@VARDELLO_CHAT_INVITE_HOST@";

  // The panel's buttons look alike but for how they share the row's width.
  const PANEL_BUTTON_STYLE = [
    "padding:0.3rem",
    "background:none",
    "border:1px solid var(--border-hi)",
    "color:var(--text-dim)",
    "border-radius:2px",
    "font-size:0.62rem",
    "letter-spacing:1.5px",
    "text-transform:uppercase",
    "cursor:pointer",
    "font-family:var(--mono)",
    "transition:all 0.15s",
  ];
  const HOVER_COLORS = { borderColor: "var(--cyan)", color: "var(--cyan)" };

  invoke("get_alarm_sound").then(
    function (path) {
      hasCustomSound = typeof path === "string" && path !== "";
      updateSoundButton();
    },
    function () {}
  );

  invoke("get_alarm_interval").then(
    function (ms) {
      alarmIntervalMs = ms || 2500;
      updateIntervalSelect();
    },
    function () {}
  );

  acceptConfirmations();

  whenLoaded(function () {
    hideWebElements();
    setTimeout(initBridge, 500);
  });

  function initBridge() {
    if (typeof window.manageAlarmState !== "function") {
      console.log("Vardello: manageAlarmState not found, retrying...");
      setTimeout(initBridge, 3000);
      return;
    }

    const pageManageAlarmState = window.manageAlarmState;

    window.manageAlarmState = function (on) {
      if (!hasCustomSound) {
        return pageManageAlarmState.call(this, on);
      }
      if (on) {
        // The page's own alarm stays silent while the custom sound plays.
        if (customAlarmInterval === null) {
          playCustomAlarm();
          repeatCustomAlarm();
        }
        return undefined;
      }
      stopCustomAlarm();
      // The page keeps its own warning state, which only a call with false resets.
      return pageManageAlarmState.call(this, false);
    };

    console.log(
      "Vardello: Alarm bridge active (custom sound: " +
        hasCustomSound +
        ", interval: " +
        alarmIntervalMs +
        "ms)"
    );

    injectSoundButton();
  }

  function repeatCustomAlarm() {
    customAlarmInterval = setInterval(playCustomAlarm, Math.min(alarmIntervalMs, MAX_TIMER_DELAY_MS));
  }

  function stopCustomAlarm() {
    if (customAlarmInterval !== null) {
      clearInterval(customAlarmInterval);
      customAlarmInterval = null;
    }
    invoke("stop_alarm").then(null, function () {});
  }

  function playCustomAlarm() {
    invoke("play_alarm").then(null, function (e) {
      console.warn("Vardello: Custom alarm failed", e);
    });
  }

  function openManual() {
    invoke("open_manual").then(null, function (e) {
      console.warn("Vardello: open_manual failed", e);
    });
  }

  function injectSoundButton() {
    const panel = document.querySelector(".panel-bottom");
    if (!panel) {
      return;
    }

    const container = element("div", {
      id: "vd-sound-settings",
      style: ["margin-top:0.5rem", "display:flex", "flex-direction:column", "gap:0.4rem"].join(";"),
    });

    const manualBtn = element(
      "button",
      { id: "vd-open-manual", style: ["width:100%"].concat(PANEL_BUTTON_STYLE).join(";") },
      "\u{1F4DA} HANDBUCH"
    );

    const soundRow = element("div", { style: ["display:flex", "gap:0.4rem"].join(";") });

    const pickBtn = element(
      "button",
      { id: "vd-pick-sound", style: ["flex:1"].concat(PANEL_BUTTON_STYLE).join(";") },
      "\u{1F50A} ALARM-SOUND"
    );

    const clearBtn = element(
      "button",
      {
        id: "vd-clear-sound",
        title: "Custom-Sound entfernen",
        style: [
          "padding:0.3rem 0.5rem",
          "background:none",
          "border:1px solid var(--border)",
          "color:var(--text-dim)",
          "border-radius:2px",
          "font-size:0.62rem",
          "cursor:pointer",
          "transition:all 0.15s",
          "display:none",
        ].join(";"),
      },
      "\u2715"
    );

    const intervalRow = element("div", {
      id: "vd-interval-row",
      style: ["display:none", "align-items:center", "gap:0.4rem"].join(";"),
    });

    const intervalLabel = element(
      "label",
      {
        style: [
          "font-size:0.6rem",
          "color:var(--text-dim)",
          "letter-spacing:1px",
          "text-transform:uppercase",
          "font-family:var(--mono)",
          "white-space:nowrap",
        ].join(";"),
      },
      "INTERVALL"
    );

    const intervalSelect = element("select", {
      id: "vd-interval-select",
      style: [
        "flex:1",
        "padding:0.2rem 0.3rem",
        "background:var(--bg-card, #1a1a2e)",
        "border:1px solid var(--border)",
        "color:var(--text-dim)",
        "border-radius:2px",
        "font-size:0.62rem",
        "font-family:var(--mono)",
        "cursor:pointer",
        "letter-spacing:1px",
      ].join(";"),
    });
    [
      ["1000", "1 SEK"],
      ["2500", "2.5 SEK"],
      ["5000", "5 SEK"],
      ["10000", "10 SEK"],
      ["15000", "15 SEK"],
      ["30000", "30 SEK"],
    ].forEach(function (entry) {
      intervalSelect.appendChild(element("option", { value: entry[0] }, entry[1]));
    });

    soundRow.appendChild(pickBtn);
    soundRow.appendChild(clearBtn);
    intervalRow.appendChild(intervalLabel);
    intervalRow.appendChild(intervalSelect);
    container.appendChild(manualBtn);
    container.appendChild(soundRow);
    container.appendChild(intervalRow);
    panel.appendChild(container);

    manualBtn.addEventListener("click", openManual);
    onHover(manualBtn, HOVER_COLORS, { borderColor: "var(--border-hi)", color: "var(--text-dim)" });

    pickBtn.addEventListener("click", function () {
      invoke("pick_alarm_sound").then(
        function (path) {
          // null means the dialog was cancelled.
          if (typeof path === "string" && path !== "") {
            hasCustomSound = true;
            updateSoundButton();
          }
        },
        function (e) {
          console.warn("Vardello: pick_alarm_sound failed", e);
        }
      );
    });

    clearBtn.addEventListener("click", function () {
      invoke("clear_alarm_sound").then(
        function () {
          hasCustomSound = false;
          stopCustomAlarm();
          updateSoundButton();
        },
        function () {}
      );
    });

    intervalSelect.addEventListener("change", function () {
      alarmIntervalMs = parseInt(intervalSelect.value, 10);
      invoke("set_alarm_interval", { intervalMs: alarmIntervalMs })
        .then(null, function (e) {
          console.warn("Vardello: set_alarm_interval failed", e);
        })
        .then(function () {
          // Restarting without a play: the next sound comes one new interval later.
          if (customAlarmInterval !== null) {
            clearInterval(customAlarmInterval);
            repeatCustomAlarm();
          }
        });
    });

    onHover(pickBtn, HOVER_COLORS, { borderColor: "var(--border-hi)", color: "var(--text-dim)" });
    onHover(clearBtn, HOVER_COLORS, { borderColor: "var(--border)", color: "var(--text-dim)" });

    // Answers that arrived before the controls existed take effect now.
    updateSoundButton();
    updateIntervalSelect();
  }

  // Hovering sets the `over` style properties, leaving sets `out`.
  function onHover(el, over, out) {
    el.addEventListener("mouseover", function () {
      Object.assign(el.style, over);
    });
    el.addEventListener("mouseout", function () {
      Object.assign(el.style, out);
    });
  }

  function updateSoundButton() {
    const pickBtn = document.getElementById("vd-pick-sound");
    if (!pickBtn) {
      return;
    }
    const clearBtn = document.getElementById("vd-clear-sound");
    const intervalRow = document.getElementById("vd-interval-row");

    if (hasCustomSound) {
      pickBtn.textContent = "\u{1F50A} EIGENER SOUND \u2713";
      pickBtn.style.borderColor = "var(--green)";
      pickBtn.style.color = "var(--green)";
    } else {
      pickBtn.textContent = "\u{1F50A} ALARM-SOUND";
      pickBtn.style.borderColor = "var(--border-hi)";
      pickBtn.style.color = "var(--text-dim)";
    }
    if (clearBtn) {
      clearBtn.style.display = hasCustomSound ? "block" : "none";
    }
    if (intervalRow) {
      intervalRow.style.display = hasCustomSound ? "flex" : "none";
    }
  }

  function updateIntervalSelect() {
    const intervalSelect = document.getElementById("vd-interval-select");
    if (intervalSelect) {
      intervalSelect.value = String(alarmIntervalMs);
    }
  }

  function hideWebElements() {
    hideFirst([".navbar", "footer", "#cookieNotice", ".vd-download-bar", ".home-hero", ".features-grid"]);

    const homeWrap = document.querySelector(".home-wrap");
    if (homeWrap) {
      const appContent = document.querySelector(".app-content");
      if (appContent) {
        Object.assign(appContent.style, {
          display: "flex",
          justifyContent: "center",
          alignItems: "center",
          height: "100vh",
        });
      }
      Object.assign(homeWrap.style, {
        display: "flex",
        flexDirection: "column",
        justifyContent: "center",
        alignItems: "center",
        height: "100%",
        maxWidth: "none",
        padding: "0",
        gap: "0.8rem",
      });
    }

    const homeCard = document.querySelector(".home-card");
    if (!homeCard) {
      return;
    }
    homeCard.style.width = "380px";

    const credits = element("div", {
      style: "text-align:center; font-size:0.65rem; color:var(--text-dim); letter-spacing:1px;",
    });
    appendCredits(credits, "color:var(--text);font-weight:600;letter-spacing:1.5px;", "Kalverin - Orvinet Gaming Community");
    credits.appendChild(document.createElement("br"));
    const link = credits.appendChild(
      chatLink(CHAT_INVITE_URL, "color:var(--cyan);text-decoration:none;letter-spacing:1px;")
    );
    link.appendChild(element("i", { class: "bi bi-discord" }));
    link.appendChild(document.createTextNode(" " + CHAT_INVITE_HOST));

    const manualLink = element(
      "a",
      {
        href: "#",
        style: [
          "display:block",
          "text-align:center",
          "font-size:0.65rem",
          "color:var(--text-dim)",
          "text-decoration:none",
          "letter-spacing:1.5px",
          "text-transform:uppercase",
          "font-family:var(--mono)",
          "transition:color 0.15s",
          "margin-top:0.2rem",
        ].join(";"),
      },
      "\u{1F4DA} Bedienungsanleitung \u00F6ffnen"
    );
    manualLink.addEventListener("click", function (e) {
      e.preventDefault();
      openManual();
    });
    onHover(manualLink, { color: "var(--cyan)" }, { color: "var(--text-dim)" });

    homeCard.after(credits);
    credits.after(manualLink);
  }
})();
