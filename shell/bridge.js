// The page's one way to the launcher: window.__TARNWICK__, defined before any page script runs.
// Answers and events arrive as JSON text and are parsed here; they are never run as script.
(() => {
  'use strict';
  if (location.protocol !== 'tarnwick:' || Object.prototype.hasOwnProperty.call(window, '__TARNWICK__')) return;

  // Taken now, so page code that later replaces window.webkit cannot intercept calls.
  const handler = window.webkit.messageHandlers.tarnwick;
  const post = handler.postMessage.bind(handler);
  const errorText = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  const send = (message) => {
    let text;
    try {
      text = JSON.stringify(message);
    } catch (e) {
      return Promise.reject(errorText(e));
    }
    return post(text).then(
      (answer) => {
        const reply = JSON.parse(answer);
        if (Object.prototype.hasOwnProperty.call(reply, 'error')) throw reply.error;
        return reply.ok;
      },
      (e) => {
        throw errorText(e);
      },
    );
  };

  const listeners = new Map(); // event name -> Map(listener id -> handler), in subscription order
  let nextListener = 1;

  const deliver = (text) => {
    let message;
    try {
      message = JSON.parse(text);
    } catch (e) {
      return;
    }
    const handlers = listeners.get(message.event);
    if (!handlers) return;
    for (const [id, fn] of Array.from(handlers)) {
      if (!handlers.has(id)) continue; // removed by an earlier listener of this event
      try {
        fn({ event: message.event, payload: message.payload });
      } catch (e) {
        console.error(e);
      }
    }
  };

  const invoke = (name, args) => send({ cmd: String(name), args: args === undefined ? {} : args });

  const listen = (event, fn) => {
    if (typeof fn !== 'function') return Promise.reject('listen needs a handler function');
    const name = String(event);
    const id = nextListener++;
    if (!listeners.has(name)) listeners.set(name, new Map());
    listeners.get(name).set(id, fn);
    const unlisten = () => {
      const handlers = listeners.get(name);
      if (handlers) handlers.delete(id);
    };
    return Promise.resolve(unlisten);
  };

  // The whole path is one escaped segment, so the address keeps any ".." for the shell to
  // refuse instead of the URL parser folding it away.
  const convertFileSrc = (path) => 'tarnwick-file://localhost/' + encodeURIComponent(String(path));

  const windowOp = (op) => () => send({ window: op });
  const win = Object.freeze({
    minimize: windowOp('minimize'),
    toggleMaximize: windowOp('toggleMaximize'),
    close: windowOp('close'),
    startDragging: windowOp('startDragging'),
  });

  // Elements marked data-tarnwick-drag-region move the window when pressed with the primary
  // button, and toggle maximise on a double press; controls inside them keep their clicks.
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    const region = e.target.closest('[data-tarnwick-drag-region]');
    if (!region) return;
    if (e.target.closest('button, a, input, select, textarea, [contenteditable], [data-tarnwick-no-drag]')) return;
    e.preventDefault();
    if (e.detail === 2) win.toggleMaximize();
    else if (e.detail === 1) win.startDragging();
  });

  const define = (name, value) =>
    Object.defineProperty(window, name, { value, writable: false, configurable: false, enumerable: false });
  define('__TARNWICK__', Object.freeze({ invoke, listen, convertFileSrc, window: win }));
  define('__TARNWICK_DELIVER__', deliver);
})();
