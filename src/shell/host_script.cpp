#include "shell/host_script.hpp"

#include <nlohmann/json.hpp>

namespace sivra::shell {
namespace {

// Requests are JSON texts posted to the message handler:
//   {"id":N,"kind":"invoke","cmd":NAME,"args":{...}}
//   {"id":N,"kind":"op","area":AREA,"op":OP,"args":{...}}
//   {"id":N,"kind":"emit","event":NAME,"payload":"<JSON text>"}
//   {"id":N,"kind":"listen"|"unlisten","event":NAME}
// The native side answers each id once through __SIVRA_HOST_RECEIVER__.answer(id, ok, value)
// and delivers events through __SIVRA_HOST_RECEIVER__.event(name, payload).
constexpr const char* kScript = R"JS((function () {
  'use strict';
  if (window.__SIVRA_HOST__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.sivra;
  if (!channel) return;
  var label = __LABEL__;
  var nextId = 1;
  var pending = new Map();
  var listeners = new Map();
  var subscriptions = new Map();

  function plain(value) {
    if (ArrayBuffer.isView(value)) return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    return value;
  }
  function argsObject(args) {
    if (args === undefined || args === null) return {};
    var out = {};
    Object.keys(args).forEach(function (k) { out[k] = plain(args[k]); });
    return out;
  }
  function send(message) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      message.id = id;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        channel.postMessage(JSON.stringify(message));
      } catch (e) {
        pending.delete(id);
        reject(String(e && e.message ? e.message : e));
      }
    });
  }

  var receiver = {
    answer: function (id, ok, value) {
      var p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value); else p.reject(value);
    },
    event: function (name, payload) {
      var set = listeners.get(name);
      if (!set) return;
      Array.from(set).forEach(function (h) {
        try { h(payload); } catch (e) { console.error(e); }
      });
    }
  };
  Object.defineProperty(window, '__SIVRA_HOST_RECEIVER__', { value: receiver });

  function listen(event, handler) {
    var set = listeners.get(event);
    if (!set) { set = new Set(); listeners.set(event, set); }
    set.add(handler);
    var sub = subscriptions.get(event);
    if (!sub) {
      sub = send({ kind: 'listen', event: String(event) });
      subscriptions.set(event, sub);
    }
    return sub.then(function () {
      var done = false;
      return function () {
        if (done) return;
        done = true;
        var s = listeners.get(event);
        if (!s) return;
        s.delete(handler);
        if (s.size === 0) {
          listeners.delete(event);
          subscriptions.delete(event);
          send({ kind: 'unlisten', event: String(event) }).catch(function () {});
        }
      };
    }, function (err) {
      var s = listeners.get(event);
      if (s) { s.delete(handler); if (s.size === 0) { listeners.delete(event); subscriptions.delete(event); } }
      throw err;
    });
  }

  var host = Object.freeze({
    label: label,
    invoke: function (command, args) {
      return send({ kind: 'invoke', cmd: String(command), args: argsObject(args) });
    },
    listen: listen,
    emit: function (event, payload) {
      var text = payload === undefined ? 'null' : JSON.stringify(plain(payload));
      return send({ kind: 'emit', event: String(event), payload: text === undefined ? 'null' : text })
        .then(function () {});
    },
    op: function (area, operation, args) {
      return send({ kind: 'op', area: String(area), op: String(operation), args: argsObject(args) });
    },
    assetUrl: function (path) {
      return 'asset://localhost/' + encodeURIComponent(String(path));
    }
  });
  Object.defineProperty(window, '__SIVRA_HOST__', { value: host, enumerable: true });

  // Links that would open a new browser window go to the desktop instead.
  document.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0) return;
    var a = e.target && e.target.closest ? e.target.closest('a[target="_blank"]') : null;
    if (!a || !a.href) return;
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(a.href)) return;
    e.preventDefault();
    host.op('shell', 'open', { path: a.href }).catch(function (err) { console.error(err); });
  });
})();
)JS";

} // namespace

std::string host_script(const std::string& label) {
    std::string script = kScript;
    const std::string placeholder = "__LABEL__";
    script.replace(script.find(placeholder), placeholder.size(), nlohmann::json(label).dump());
    return script;
}

} // namespace sivra::shell
