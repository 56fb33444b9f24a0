// Desktop bridge of the Orbit Pad shell. The shell runs it in the top frame of every window it
// opens, at the start of every document and before the page's own scripts, right behind a
// prefix that sets window.__OV_PANEL_URL (and window.__OV_BOOT_LANG in window "main").
// Two halves, each in its own scope; they share nothing but page globals, and neither lets an
// exception reach the page.

// Desktop bridge: answers the panels' "ovrin.tts." messages with the shell's speech commands.
// Panels post these to their parent; in a top-level window that is the window itself.
(function () {
  "use strict";
  try {
    if (window.__OVRIN_DESKTOP_BRIDGE_INSTALLED__) return;
    window.__OVRIN_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__OVRIN_DESKTOP__ = true;

    var MAKER_DOMAIN = "@OVRIN_MAKER_DOMAIN@";
    var MESSAGE_FAMILY = "ovrin.tts.";
    var MAX_TEXT = 400; // UTF-16 code units
    var DEFAULT_LANG = "fa-IR";
    var DEFAULT_RATE = 1.0;

    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    var ignore = function () {};

    function ownOrigin() {
      // window.origin is "null" for an opaque-origin document, where location.origin is not.
      return typeof window.origin === "string" ? window.origin : window.location.origin;
    }

    function isTrustedOrigin(origin) {
      try {
        if (origin === ownOrigin()) return true;
        var host = new URL(origin).hostname;
        return (
          host === MAKER_DOMAIN ||
          host.endsWith("." + MAKER_DOMAIN) ||
          host === "localhost" ||
          host === "127.0.0.1"
        );
      } catch (e) {
        return false;
      }
    }

    // The page API object is looked up at each call: the shell's script and this one may start
    // in either order.
    function invoke(cmd, args) {
      try {
        var api = window.__OVRIN_SHELL__;
        var core = api && api.core;
        if (!core || typeof core.invoke !== "function") return null;
        return core.invoke(cmd, args);
      } catch (e) {
        return null;
      }
    }

    // Fire and forget: a refused or failed call must not surface as an unhandled rejection.
    function send(cmd, args) {
      var call = invoke(cmd, args);
      try {
        if (call && typeof call.then === "function") call.then(ignore, ignore);
      } catch (e) {}
    }

    // Once per document. Until the first probe has answered, callers see "unavailable".
    function probeNativeTts() {
      if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
      nativeTtsProbed = true;
      var call = invoke("tts_available", {});
      return new Promise(function (resolve) {
        var settle = function (available) {
          nativeTtsAvailable = available;
          resolve(available);
        };
        try {
          if (!call || typeof call.then !== "function") return settle(false);
          call.then(
            function (answer) { settle(!!answer); },
            function () { settle(false); }
          );
        } catch (e) {
          settle(false);
        }
      });
    }

    function isHighSurrogate(unit) {
      return unit >= 0xd800 && unit <= 0xdbff;
    }
    function isLowSurrogate(unit) {
      return unit >= 0xdc00 && unit <= 0xdfff;
    }

    function speechText(value) {
      if (typeof value !== "string") return "";
      var end = MAX_TEXT;
      // Never cut between the two halves of a surrogate pair: half a character is no text.
      if (isLowSurrogate(value.charCodeAt(end)) && isHighSurrogate(value.charCodeAt(end - 1))) end -= 1;
      return value.slice(0, end).trim();
    }

    function onSpeak(data) {
      var text = speechText(data.text);
      if (!text) return;
      var lang = typeof data.lang === "string" ? data.lang : DEFAULT_LANG;
      var rate = typeof data.rate === "number" && data.rate > 0 && data.rate <= 2 ? data.rate : DEFAULT_RATE;
      probeNativeTts().then(function (available) {
        if (available) send("tts_speak", { text: text, lang: lang, rate: rate });
      });
    }

    function onStop() {
      if (nativeTtsAvailable === true) send("tts_stop", {});
    }

    function onPing(event) {
      var source = event.source;
      var origin = event.origin;
      probeNativeTts().then(function (available) {
        if (!available) return;
        try {
          (source || window).postMessage({ type: "ovrin.tts.pong" }, origin === "null" ? "*" : origin);
        } catch (e) {}
      });
    }

    // Only looks: the event goes on to the page's own listeners unchanged.
    window.addEventListener("message", function (event) {
      try {
        var data = event.data;
        if (!data) return;
        var type = data.type;
        if (typeof type !== "string" || type.indexOf(MESSAGE_FAMILY) !== 0) return;
        if (!isTrustedOrigin(event.origin)) return;
        if (type === "ovrin.tts.speak") onSpeak(data);
        else if (type === "ovrin.tts.stop") onStop();
        else if (type === "ovrin.tts.ping") onPing(event);
        // Anything else of the family, our own pong included, is not ours to answer.
      } catch (e) {}
    });
  } catch (e) {}
})();

// Launcher guard: keeps a panel window on its own panel. The platform's root page is the
// launcher of the whole platform; when the top frame lands on it (or is led from it to another
// panel), the window goes back to its start address, with a bounce limit so that a start
// address that itself ends at the launcher does not loop.
(function () {
  "use strict";
  try {
    if (window.__OV_SCOPE_GUARD__) return;
    window.__OV_SCOPE_GUARD__ = true;

    // Query keys of sign-in and hand-off addresses, which find their way back by themselves.
    var KEEP_PARAMS = ["auth", "next", "redirect", "share", "ovrin_sso", "signin", "login", "ticket"];
    var LAUNCHER_ENTRY_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
    var PANEL_PATH = /^\/app\/[^\/]+/;
    var OPEN_PANEL_PATH = "/app/browser"; // the browser panel opens any address
    var BOUNCE_KEY = "ovrin.scope.bounce";
    var BOUNCE_WINDOW_MS = 15000;
    var BOUNCE_LIMIT = 3;
    var FALLBACK_PARAM = "ovb";
    var FALLBACK_LIMIT = 2;

    function isLauncherEntry(path) {
      return LAUNCHER_ENTRY_PATHS.indexOf(path) !== -1;
    }

    // An opaque origin ("null") is the same as no other.
    function sameOrigin(a, b) {
      return a.origin !== "null" && a.origin === b.origin;
    }

    function scopeTarget(start, here, referrer) {
      try {
        var startUrl = new URL(start);
        var hereUrl = new URL(here);
        if (!sameOrigin(hereUrl, startUrl)) return "";

        var panel = PANEL_PATH.exec(startUrl.pathname);
        if (!panel) return "";
        var ownPath = panel[0];
        if (ownPath === OPEN_PANEL_PATH) return "";

        var path = hereUrl.pathname;
        if (path === ownPath || path.indexOf(ownPath + "/") === 0) return "";
        for (var i = 0; i < KEEP_PARAMS.length; ++i) {
          if (hereUrl.searchParams.has(KEEP_PARAMS[i])) return "";
        }
        if (isLauncherEntry(path)) return startUrl.href;

        if (typeof referrer === "string" && referrer !== "") {
          var from = null;
          try {
            from = new URL(referrer);
          } catch (e) {}
          if (from && sameOrigin(from, startUrl) && isLauncherEntry(from.pathname)) return startUrl.href;
        }
        return "";
      } catch (e) {
        return "";
      }
    }
    window.__ovScopeTarget = scopeTarget;

    // The returns made within the bounce window, counted in session storage. Throws when the
    // storage is unusable or holds something that is not JSON.
    function countedReturn(now) {
      var storage = window.sessionStorage;
      var count = 0;
      var stored = storage.getItem(BOUNCE_KEY);
      if (stored !== null) {
        var record = JSON.parse(stored);
        if (
          record && typeof record === "object" &&
          typeof record.t === "number" && now - record.t < BOUNCE_WINDOW_MS &&
          typeof record.n === "number"
        ) {
          count = record.n | 0;
        }
      }
      if (count >= BOUNCE_LIMIT) return false;
      storage.setItem(BOUNCE_KEY, JSON.stringify({ n: count + 1, t: now }));
      return true;
    }

    // Without session storage the count travels in the address itself.
    function returnWithAddressCounter(here, target) {
      try {
        var seen = /[?&]ovb=(\d+)/.exec(here);
        var count = seen ? parseInt(seen[1], 10) | 0 : 0;
        if (count >= FALLBACK_LIMIT) return;
        var next = new URL(target);
        next.searchParams.set(FALLBACK_PARAM, String(count + 1));
        window.location.replace(next.href);
      } catch (e) {}
    }

    if (window.top !== window.self) return;
    var start = window.__OV_PANEL_URL;
    if (typeof start !== "string" || start === "") return;
    var here = String(window.location.href);
    var referrer = "";
    try {
      referrer = String(window.document.referrer || "");
    } catch (e) {}

    var target = scopeTarget(start, here, referrer);
    if (!target) return;

    var allowed;
    try {
      allowed = countedReturn(Date.now());
    } catch (e) {
      returnWithAddressCounter(here, target);
      return;
    }
    // replace: the launcher page leaves no history entry.
    if (allowed) window.location.replace(target);
  } catch (e) {}
})();
