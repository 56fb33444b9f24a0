/*
 * Holds the JavaScript that gives a page its invoke, listen, unlisten and emit functions, and the
 * shell a dispatch function for delivering events. A call first checks that the channel is open,
 * then turns its arguments into bytes or JSON, offers them to the native function if there is one,
 * and otherwise posts them to the channel with the key in a header. Event calls travel the same
 * way as plugin commands. listen files its handler under a new id before sending its command, and
 * dispatch later walks that same table by event name.
 */
#include "page_api_script.h"

namespace ovrin::shell {

// Runs at document start in the top frame, before any script of the page, so everything it
// captures here is still the engine's own. XMLHttpRequest measured a little quicker than fetch
// for small calls. The shell writes the key in for each process; it lives only in this closure.
static constexpr std::string_view SCRIPT = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__OVRIN_SHELL__')) return;

  var KEY = '@@OVRIN_INVOKE_KEY@@';
  var CHANNEL = 'ovrin-ipc://localhost/';
  var parseJson = JSON.parse;
  var toJson = JSON.stringify;
  var encode = encodeURIComponent;
  var isView = ArrayBuffer.isView;
  var objectToString = Function.prototype.call.bind(Object.prototype.toString);
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var create = Object.create;
  var PromiseCtor = Promise;
  var consoleError = console.error.bind(console);

  function isBytes(value) {
    return value !== null && typeof value === 'object' &&
      (isView(value) || objectToString(value) === '[object ArrayBuffer]');
  }

  function reason(e) { return String(e && e.message || e); }

  // The request goes out through engine functions taken before any page script ran, so a page
  // that later replaces XMLHttpRequest or its methods never sees the key.
  var Xhr = XMLHttpRequest;
  var xhrOpen = Function.prototype.call.bind(Xhr.prototype.open);
  var xhrHeader = Function.prototype.call.bind(Xhr.prototype.setRequestHeader);
  var xhrSend = Function.prototype.call.bind(Xhr.prototype.send);
  var xhrListen = Function.prototype.call.bind(EventTarget.prototype.addEventListener);
  function getter(proto, name) { return Function.prototype.call.bind(Object.getOwnPropertyDescriptor(proto, name).get); }
  var xhrStatus = getter(Xhr.prototype, 'status');
  var xhrText = getter(Xhr.prototype, 'responseText');

  // A document that set document.domain shares its realm with every frame of the site that
  // did the same, and such a frame's calls would go out with this page's Origin: the channel
  // then serves nobody. Relaxed means the effective domain differs from the host, or the page
  // set it at all (to its own host, it still admits that host's sub-domains). Unreadable
  // means closed.
  var doc = document, loc = location;
  var domainOf = null, hostOf = null, domainWasSet = false;
  try {
    var domain = Object.getOwnPropertyDescriptor(Document.prototype, 'domain');
    domainOf = Function.prototype.call.bind(domain.get);
    hostOf = getter(loc, 'hostname');  // an own, unforgeable property of the Location object
    if (domain.set && domain.configurable) {
      var setDomain = Function.prototype.call.bind(domain.set);
      defineProperty(Document.prototype, 'domain', {
        get: domain.get,
        set: function (value) {
          setDomain(this, value);
          if (this === doc) domainWasSet = true;
        },
        enumerable: domain.enumerable,
        configurable: true
      });
    }
  } catch (e) {
    domainOf = hostOf = null;
  }
  var CLOSED = 'the command channel is closed for this document: its domain was relaxed';
  function channelOpen() {
    if (domainWasSet || !domainOf || !hostOf) return false;
    // An opaque origin reads as "" and can never be relaxed (setting it throws): its calls go
    // on to the access check, which refuses them with the table's own text.
    try { var d = domainOf(doc); return d === '' || d === hostOf(loc); } catch (e) { return false; }
  }

  // The shell's page extension, when loaded, installs a native side of the calls for this
  // document before any script runs: small calls and bytes go through it, long texts (which
  // the scheme converts faster) and whatever it declines go over the scheme.
  var native = null;
  try {
    var nativeSlot = Object.getOwnPropertyDescriptor(window, '__OVRIN_SHELL_NATIVE__');
    if (nativeSlot && typeof nativeSlot.value === 'function' && !nativeSlot.writable && !nativeSlot.configurable)
      native = nativeSlot.value;
  } catch (e) {
    native = null;
  }
  var NATIVE_MAX_TEXT = 65536;

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      var body, type;
      if (!channelOpen()) return reject(CLOSED);
      try {
        var raw = isBytes(args);
        if (raw) { type = 'application/octet-stream'; body = args; }
        else { type = 'application/json'; body = toJson(args === undefined ? {} : args); }
        var name = String(cmd);
        if (native && (raw || body.length + name.length <= NATIVE_MAX_TEXT) &&
            native(name, raw ? body : String(body), resolve, reject)) return;
        var x = new Xhr();
        xhrOpen(x, 'POST', CHANNEL);
        xhrHeader(x, 'Content-Type', type);
        xhrHeader(x, 'Ovrin-Command', encode(name));
        xhrHeader(x, 'Ovrin-Invoke-Key', KEY);
        xhrListen(x, 'load', function () {
          var text = xhrText(x), value;
          try { value = text === '' ? null : parseJson(text); } catch (e) { value = text; }
          if (xhrStatus(x) === 200) resolve(value); else reject(typeof value === 'string' ? value : String(text));
        });
        xhrListen(x, 'error', function () { reject('command channel failed'); });
        xhrSend(x, body);
      } catch (e) {
        reject(reason(e));
      }
    });
  }

  var listeners = create(null);
  var nextId = 1;

  function listen(event, handler) {
    if (!channelOpen()) return PromiseCtor.reject(CLOSED);
    if (typeof handler !== 'function') return PromiseCtor.reject('listen: handler must be a function');
    var id = nextId++;
    listeners[id] = { event: String(event), handler: handler };
    return invoke('plugin:event|listen', { event: String(event), target: null, handler: id }).then(
      function () { return id; },
      function (e) { delete listeners[id]; throw e; });
  }

  function unlisten(id) {
    if (!channelOpen()) return PromiseCtor.reject(CLOSED);
    var entry = listeners[id];
    if (!entry) return PromiseCtor.resolve(null);
    delete listeners[id];
    return invoke('plugin:event|unlisten', { event: entry.event, eventId: id });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
  }

  function dispatch(event, payload) {
    if (!channelOpen()) return;  // a borrowing frame could call this too
    for (var id in listeners) {
      var entry = listeners[id];
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler(freeze({ event: event, id: Number(id), payload: payload }));
      } catch (e) {
        consoleError(e);
      }
    }
  }

  var api = freeze({
    core: freeze({ invoke: invoke }),
    event: freeze({ listen: listen, unlisten: unlisten, emit: emit })
  });
  defineProperty(window, '__OVRIN_SHELL__', { value: api, writable: false, configurable: false, enumerable: false });
  defineProperty(window, '__OVRIN_SHELL_DISPATCH__', { value: dispatch, writable: false, configurable: false, enumerable: false });
})();
)JS";

// The view is of a static literal and stays valid for the whole run, but the text still carries
// the key token, which must be replaced before injection. Three spellings have to stay in step
// with page_api_script.h: the token, the ovrin-ipc scheme and the dispatch function's name.
// Running the script twice in one window changes nothing, as it returns once `__OVRIN_SHELL__`
// exists, which keeps registered handlers. The native size limit counts command and body together:
// with a 6-character command, a JSON body of 65530 characters may still go native and one of 65531
// goes over the scheme; bytes have no such limit.
std::string_view page_api_script() { return SCRIPT; }

}  // namespace ovrin::shell
