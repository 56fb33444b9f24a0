#include "page_api_script.h"

namespace ovrin::shell {

// Runs at document start in the top frame, before any script of the page, so everything it
// captures here is still the engine's own. The key is written in by the shell for each process
// and lives only in this closure.
static constexpr std::string_view SCRIPT = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__OVRIN_SHELL__')) return;

  var KEY = '@@OVRIN_INVOKE_KEY@@';
  var CHANNEL = 'ovrin-ipc://localhost/';
  var fetchFn = window.fetch.bind(window);
  var responseText = Function.prototype.call.bind(Response.prototype.text);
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

  function answer(response) {
    var ok = response.status === 200;
    return responseText(response).then(function (text) {
      var value;
      try { value = text === '' ? null : parseJson(text); } catch (e) { value = text; }
      if (ok) return value;
      throw typeof value === 'string' ? value : String(text);
    });
  }

  function channelFailed(e) {
    throw typeof e === 'string' ? e : 'command channel failed: ' + reason(e);
  }

  // The request's records have no prototype, so that no getter a page puts on
  // Object.prototype ever sees them (and the key in them).
  function invoke(cmd, args) {
    var headers = create(null);
    var body;
    try {
      headers['Ovrin-Command'] = encode(String(cmd));
      headers['Ovrin-Invoke-Key'] = KEY;
      if (isBytes(args)) {
        headers['Content-Type'] = 'application/octet-stream';
        body = args;
      } else {
        headers['Content-Type'] = 'application/json';
        body = toJson(args === undefined ? {} : args);
      }
    } catch (e) {
      return PromiseCtor.reject(reason(e));
    }
    var init = create(null);
    init.method = 'POST';
    init.headers = headers;
    init.body = body;
    init.cache = 'no-store';
    init.credentials = 'omit';
    return fetchFn(CHANNEL, init).then(answer).then(undefined, channelFailed);
  }

  var listeners = create(null);
  var nextId = 1;

  function listen(event, handler) {
    if (typeof handler !== 'function') return PromiseCtor.reject('listen: handler must be a function');
    var id = nextId++;
    listeners[id] = { event: String(event), handler: handler };
    return invoke('plugin:event|listen', { event: String(event), target: null, handler: id }).then(
      function () { return id; },
      function (e) { delete listeners[id]; throw e; });
  }

  function unlisten(id) {
    var entry = listeners[id];
    if (!entry) return PromiseCtor.resolve(null);
    delete listeners[id];
    return invoke('plugin:event|unlisten', { event: entry.event, eventId: id });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: String(event), payload: payload === undefined ? null : payload });
  }

  function dispatch(event, payload) {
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

std::string_view page_api_script() { return SCRIPT; }

}  // namespace ovrin::shell
