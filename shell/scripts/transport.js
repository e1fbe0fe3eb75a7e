(function () {
  "use strict";
  // The native end of the page's calls. This script runs in the shell's own
  // script world, in a window's top document only: page script reaches neither
  // the invoke key nor the message handler, and cannot change what this world
  // sees as the document's address, which goes with every call.
  const key = "__SHELL_INVOKE_KEY__";
  const handler = window.webkit.messageHandlers.shell;
  // Event names shared with the page's half of the channel (ipc.js).
  const CALL = "shell:call";
  const ANSWER = "shell:answer";
  const HELLO = "shell:hello";
  const READY = "shell:ready";

  function announce(type, detail) {
    document.dispatchEvent(new CustomEvent(type, { detail }));
  }

  // Every answer's event is one object filled anew, as the page's half does
  // with its calls (see ipc.js); one still being dispatched gets a new event.
  const answerEvent = new CustomEvent(ANSWER);
  function sendAnswer(text) {
    if (typeof text !== "string") return;
    if (answerEvent.eventPhase !== Event.NONE) return announce(ANSWER, text);
    answerEvent.initCustomEvent(ANSWER, false, false, text);
    document.dispatchEvent(answerEvent);
  }

  // A call from the page: {"id", "cmd", "args"} as text, which goes on as it
  // is, after the key and this document's address on lines of their own;
  // native code reads the call and answers it with its id, or not at all.
  function call(event) {
    const text = event.detail;
    if (typeof text !== "string") return;
    handler.postMessage(key + "\n" + location.href + "\n" + text).then(sendAnswer, (error) => failed(text, error));
  }

  // The engine could not deliver a call: its promise fails. Only then is the
  // call's text read here, for its id.
  function failed(text, error) {
    let id;
    try {
      id = JSON.parse(text).id;
    } catch (parseError) {
      return;
    }
    if (Number.isSafeInteger(id)) sendAnswer(JSON.stringify({ id, error: String(error) }));
  }

  document.addEventListener(CALL, call);
  // Either half may start first: each says so, and the page's half answers
  // nothing until it has heard that this one listens.
  document.addEventListener(HELLO, () => announce(READY));
  announce(READY);
})();
