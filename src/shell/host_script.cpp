/*
 * Builds the JavaScript placed into the application's pages and the match patterns that limit
 * where the web view injects it. host_script fills the script's placeholders with JSON-encoded
 * values. The script itself sets up a request and answer channel over the message handler, event
 * listening with one subscription per event name, rewriting of media URLs toward the loopback
 * media server, and handling of "_blank" links. host_script_patterns turns each origin into a
 * port-less pattern, and the script's own exact-origin check narrows that again.
 */
#include "shell/host_script.hpp"

#include <algorithm>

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
  // Only the application's own page in the window's top frame speaks to the core.
  var ownOrigins = __OWN_ORIGINS__;
  if (window.top !== window) return;
  if (ownOrigins.indexOf((location.protocol + '//' + location.host).toLowerCase()) < 0) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.sivra;
  if (!channel) return;
  var label = __LABEL__;
  var mediaBase = __MEDIA_BASE__;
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

  // The web view's media player loads only http(s) and blob URLs: media of the application's
  // own schemes is played from the loopback media server instead, with CORS so that videos
  // can still feed WebGL textures.
  function mediaUrl(url) {
    if (!mediaBase || typeof url !== 'string') return url;
    var abs;
    try { abs = new URL(url, document.baseURI); } catch (e) { return url; }
    if (abs.host !== 'localhost') return url;
    if (abs.protocol === 'sivra:') return mediaBase + 'front' + abs.pathname + abs.search;
    if (abs.protocol === 'asset:') return mediaBase + 'asset' + abs.pathname;
    return url;
  }
  var setAttribute = Element.prototype.setAttribute;
  function isMedia(el) { return el instanceof HTMLMediaElement; }
  function isMediaOrSource(el) { return el instanceof HTMLMediaElement || el instanceof HTMLSourceElement; }
  function preferCors(el) {
    if (isMedia(el) && el.getAttribute('crossorigin') === null) setAttribute.call(el, 'crossorigin', 'anonymous');
  }
  [HTMLMediaElement.prototype, HTMLSourceElement.prototype].forEach(function (proto) {
    var d = Object.getOwnPropertyDescriptor(proto, 'src');
    if (!d || !d.set) return;
    Object.defineProperty(proto, 'src', {
      configurable: true, enumerable: d.enumerable, get: d.get,
      set: function (value) {
        var m = mediaUrl(String(value));
        if (m !== String(value)) preferCors(this);
        d.set.call(this, m);
      }
    });
  });
  Element.prototype.setAttribute = function (name, value) {
    if (isMediaOrSource(this) && String(name).toLowerCase() === 'src') {
      var m = mediaUrl(String(value));
      if (m !== String(value)) { preferCors(this); value = m; }
    }
    return setAttribute.call(this, name, value);
  };
  function fixTree(node) {
    if (!node || node.nodeType !== 1) return;
    var list = isMediaOrSource(node) ? [node] : [];
    if (node.querySelectorAll) list = list.concat(Array.from(node.querySelectorAll('video,audio,source')));
    list.forEach(function (el) {
      var src = el.getAttribute('src');
      if (src !== null && mediaUrl(src) !== src) el.setAttribute('src', src);
    });
  }
  if (mediaBase) {
    new MutationObserver(function (records) {
      records.forEach(function (r) {
        if (r.type === 'attributes') fixTree(r.target);
        else r.addedNodes.forEach(fixTree);
      });
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });
  }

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

// The returned script installs nothing when window.__SIVRA_HOST__ already exists, in any frame but
// the top one, when the lowercased protocol//host (port included) is not in own_origins, or when
// the kMessageHandler message handler is absent. Otherwise it defines __SIVRA_HOST__ and
// __SIVRA_HOST_RECEIVER__ as non-writable window properties. It also cancels primary-button clicks
// on target=_blank links with http(s), mailto or tel URLs and sends them to the shell:open
// operation.
std::string host_script(const std::string& label, const std::string& media_base,
                        const std::vector<std::string>& own_origins) {
    // In the page, each request takes the next id and waits in a pending map until answer(id, ok,
    // value) settles it; unknown or repeated ids are ignored, and a throwing postMessage rejects
    // at once. listen shares one 'listen' request per event name among all handlers, sends
    // 'unlisten' when the last handler is removed, and drops the handler again if the subscription
    // is rejected.
    std::string script = kScript;
    for (const auto& [placeholder, value] :
         {std::pair<std::string, nlohmann::json>{"__LABEL__", label},
          std::pair<std::string, nlohmann::json>{"__MEDIA_BASE__", media_base},
          std::pair<std::string, nlohmann::json>{"__OWN_ORIGINS__", own_origins}})
        script.replace(script.find(placeholder), placeholder.size(), value.dump());
    return script;
}

std::vector<std::string> host_script_patterns(const std::vector<std::string>& own_origins) {
    std::vector<std::string> patterns;
    for (const auto& origin : own_origins) {
        const auto sep = origin.find("://");
        if (sep == std::string::npos) continue;
        // sep + 3 skips past the "://" itself.
        std::string host = origin.substr(sep + 3);
        // The last colon ends the host unless it sits inside an IPv6 literal's brackets.
        if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']', colon) == std::string::npos)
            host.resize(colon);
        std::string pattern = origin.substr(0, sep + 3) + host + "/*";
        // The linear search keeps first-seen order, and two ports of one host collapse into a
        // single pattern.
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(pattern);
    }
    return patterns;
}

} // namespace sivra::shell
