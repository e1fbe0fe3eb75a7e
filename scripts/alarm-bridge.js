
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

  // A desktop window has no one to ask: every confirmation counts as yes.
  window.confirm = function () {
    return true;
  };

  function onLoad() {
    hideWebElements();
    setTimeout(initBridge, 500);
  }

  if (document.readyState === "complete") {
    onLoad();
  } else {
    window.addEventListener("load", onLoad);
  }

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
          customAlarmInterval = setInterval(playCustomAlarm, Math.min(alarmIntervalMs, MAX_TIMER_DELAY_MS));
        }
        return undefined;
      }
      if (customAlarmInterval !== null) {
        clearInterval(customAlarmInterval);
        customAlarmInterval = null;
      }
      invoke("stop_alarm").then(null, function () {});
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

    const container = document.createElement("div");
    container.id = "vd-sound-settings";
    container.setAttribute(
      "style",
      ["margin-top:0.5rem", "display:flex", "flex-direction:column", "gap:0.4rem"].join(";")
    );

    const manualBtn = document.createElement("button");
    manualBtn.id = "vd-open-manual";
    manualBtn.textContent = "\u{1F4DA} HANDBUCH";
    manualBtn.setAttribute(
      "style",
      [
        "width:100%",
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
      ].join(";")
    );

    const soundRow = document.createElement("div");
    soundRow.setAttribute("style", ["display:flex", "gap:0.4rem"].join(";"));

    const pickBtn = document.createElement("button");
    pickBtn.id = "vd-pick-sound";
    pickBtn.textContent = "\u{1F50A} ALARM-SOUND";
    pickBtn.setAttribute(
      "style",
      [
        "flex:1",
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
      ].join(";")
    );

    const clearBtn = document.createElement("button");
    clearBtn.id = "vd-clear-sound";
    clearBtn.title = "Custom-Sound entfernen";
    clearBtn.textContent = "\u2715";
    clearBtn.setAttribute(
      "style",
      [
        "padding:0.3rem 0.5rem",
        "background:none",
        "border:1px solid var(--border)",
        "color:var(--text-dim)",
        "border-radius:2px",
        "font-size:0.62rem",
        "cursor:pointer",
        "transition:all 0.15s",
        "display:none",
      ].join(";")
    );

    const intervalRow = document.createElement("div");
    intervalRow.id = "vd-interval-row";
    intervalRow.setAttribute(
      "style",
      ["display:none", "align-items:center", "gap:0.4rem"].join(";")
    );

    const intervalLabel = document.createElement("label");
    intervalLabel.textContent = "INTERVALL";
    intervalLabel.setAttribute(
      "style",
      [
        "font-size:0.6rem",
        "color:var(--text-dim)",
        "letter-spacing:1px",
        "text-transform:uppercase",
        "font-family:var(--mono)",
        "white-space:nowrap",
      ].join(";")
    );

    const intervalSelect = document.createElement("select");
    intervalSelect.id = "vd-interval-select";
    intervalSelect.setAttribute(
      "style",
      [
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
      ].join(";")
    );
    [
      ["1000", "1 SEK"],
      ["2500", "2.5 SEK"],
      ["5000", "5 SEK"],
      ["10000", "10 SEK"],
      ["15000", "15 SEK"],
      ["30000", "30 SEK"],
    ].forEach(function (entry) {
      const option = document.createElement("option");
      option.value = entry[0];
      option.textContent = entry[1];
      intervalSelect.appendChild(option);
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
    manualBtn.addEventListener("mouseover", function () {
      manualBtn.style.borderColor = "var(--cyan)";
      manualBtn.style.color = "var(--cyan)";
    });
    manualBtn.addEventListener("mouseout", function () {
      manualBtn.style.borderColor = "var(--border-hi)";
      manualBtn.style.color = "var(--text-dim)";
    });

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
          if (customAlarmInterval !== null) {
            clearInterval(customAlarmInterval);
            customAlarmInterval = null;
          }
          invoke("stop_alarm").then(null, function () {});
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
            customAlarmInterval = setInterval(playCustomAlarm, Math.min(alarmIntervalMs, MAX_TIMER_DELAY_MS));
          }
        });
    });

    pickBtn.addEventListener("mouseover", function () {
      pickBtn.style.borderColor = "var(--cyan)";
      pickBtn.style.color = "var(--cyan)";
    });
    pickBtn.addEventListener("mouseout", function () {
      pickBtn.style.borderColor = "var(--border-hi)";
      pickBtn.style.color = "var(--text-dim)";
    });
    clearBtn.addEventListener("mouseover", function () {
      clearBtn.style.borderColor = "var(--cyan)";
      clearBtn.style.color = "var(--cyan)";
    });
    clearBtn.addEventListener("mouseout", function () {
      clearBtn.style.borderColor = "var(--border)";
      clearBtn.style.color = "var(--text-dim)";
    });

    // Answers that arrived before the controls existed take effect now.
    updateSoundButton();
    updateIntervalSelect();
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
    [".navbar", "footer", "#cookieNotice", ".vd-download-bar", ".home-hero", ".features-grid"].forEach(
      function (selector) {
        const el = document.querySelector(selector);
        if (el) {
          el.style.display = "none";
        }
      }
    );

    const homeWrap = document.querySelector(".home-wrap");
    if (homeWrap) {
      const appContent = document.querySelector(".app-content");
      if (appContent) {
        appContent.style.display = "flex";
        appContent.style.justifyContent = "center";
        appContent.style.alignItems = "center";
        appContent.style.height = "100vh";
      }
      homeWrap.style.display = "flex";
      homeWrap.style.flexDirection = "column";
      homeWrap.style.justifyContent = "center";
      homeWrap.style.alignItems = "center";
      homeWrap.style.height = "100%";
      homeWrap.style.maxWidth = "none";
      homeWrap.style.padding = "0";
      homeWrap.style.gap = "0.8rem";
    }

    const homeCard = document.querySelector(".home-card");
    if (!homeCard) {
      return;
    }
    homeCard.style.width = "380px";

    const credits = document.createElement("div");
    credits.setAttribute(
      "style",
      "text-align:center; font-size:0.65rem; color:var(--text-dim); letter-spacing:1px;"
    );
    const heart = document.createElement("span");
    heart.setAttribute("style", "color:#e03030;");
    heart.textContent = "\u2665";
    const author = document.createElement("span");
    author.setAttribute("style", "color:var(--text);font-weight:600;letter-spacing:1.5px;");
    author.textContent = "Kalverin - Orvinet Gaming Community";
    const chatLink = document.createElement("a");
    chatLink.setAttribute("href", CHAT_INVITE_URL);
    chatLink.setAttribute("target", "_blank");
    chatLink.setAttribute("rel", "noopener");
    chatLink.setAttribute("style", "color:var(--cyan);text-decoration:none;letter-spacing:1px;");
    const chatIcon = document.createElement("i");
    chatIcon.className = "bi bi-discord";
    chatLink.appendChild(chatIcon);
    chatLink.appendChild(document.createTextNode(" " + CHAT_INVITE_HOST));
    credits.appendChild(document.createTextNode("Developed with "));
    credits.appendChild(heart);
    credits.appendChild(document.createTextNode(" by "));
    credits.appendChild(author);
    credits.appendChild(document.createElement("br"));
    credits.appendChild(chatLink);

    const manualLink = document.createElement("a");
    manualLink.setAttribute("href", "#");
    manualLink.textContent = "\u{1F4DA} Bedienungsanleitung \u00F6ffnen";
    manualLink.setAttribute(
      "style",
      [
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
      ].join(";")
    );
    manualLink.addEventListener("click", function (e) {
      e.preventDefault();
      openManual();
    });
    manualLink.addEventListener("mouseover", function () {
      manualLink.style.color = "var(--cyan)";
    });
    manualLink.addEventListener("mouseout", function () {
      manualLink.style.color = "var(--text-dim)";
    });

    homeCard.after(credits);
    credits.after(manualLink);
  }
})();
