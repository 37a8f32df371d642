// Installed by the host before the client's own scripts, in the main frame only.
// The host fills in the placeholders in capitals between at signs.
(function () {
    'use strict';
    if (window !== window.top || window.location.origin !== '@ORIGIN@' ||
        typeof qt === 'undefined' || !qt.webChannelTransport) {
        return;
    }

    @QWEBCHANNEL@

    const pending = new Map();
    let nextCallId = 1;
    const gateway = new Promise(function (resolve) {
        new QWebChannel(qt.webChannelTransport, function (channel) {
            const gw = channel.objects.gateway;
            gw.settled.connect(function (callId, ok, value) {
                const call = pending.get(callId);
                if (!call) return;
                pending.delete(callId);
                if (ok) call.resolve(value); else call.reject(new Error(value));
            });
            gw.channelMessage.connect(function (callId, name, payload) {
                const call = pending.get(callId);
                if (call && typeof call.channels[name] === 'function') call.channels[name](payload);
            });
            resolve(gw);
        });
    });

    // Function-valued arguments become progress channels of the call.
    function invoke(operation, args) {
        const plain = {};
        const channels = {};
        for (const [key, value] of Object.entries(args || {})) {
            if (typeof value === 'function') channels[key] = value; else plain[key] = value;
        }
        return gateway.then(function (gw) {
            return new Promise(function (resolve, reject) {
                const callId = nextCallId++;
                pending.set(callId, { resolve: resolve, reject: reject, channels: channels });
                gw.invoke(callId, String(operation), plain, Object.keys(channels));
            });
        });
    }

    Object.defineProperty(window, '__KORVEL_HOST__', {
        value: Object.freeze({
            platform: '@PLATFORM@',
            ready: gateway.then(function () {}),
            invoke: invoke,
        }),
        enumerable: false,
        configurable: false,
        writable: false,
    });

    // Links the user clicks that lead out of the client (a new window, another site, mail or
    // telephone) go to the system's default handler. The host opens nothing outside for a
    // navigation alone, so a script cannot open addresses without the user's click; it has to
    // ask for openExternal, which the host decides on.
    window.addEventListener('DOMContentLoaded', function () {
        document.addEventListener('click', function (event) {
            if (!event.isTrusted || event.defaultPrevented) return;
            const link = event.target instanceof Element ? event.target.closest('a') : null;
            if (!link || !link.href || !/^(https?:\/\/|mailto:|tel:)/.test(link.href)) return;
            const origin = new URL(link.href).origin;
            const leaves = link.target === '_blank' ||
                (origin !== window.location.origin && origin !== '@SIGN_IN_ORIGIN@');
            if (!leaves) return;
            event.preventDefault();
            invoke('openExternal', { path: link.href }).catch(function (error) {
                console.warn('Opening ' + link.href + ' failed: ' + error.message);
            });
        });
    });
})();
