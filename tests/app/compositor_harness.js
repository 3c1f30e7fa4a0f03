// Runs Rodent's KWin script or GNOME Shell extension outside a compositor:
// a fake workspace (KWin) or display (GNOME Shell) takes a list of steps
// (focus changes, Rodent's bus name coming and going, the extension being
// disabled), and every D-Bus call the script makes is recorded.
//
//   node compositor_harness.js VARIANT FILE STEPS_JSON
// prints one JSON line per call: {"service","path","iface","method","sig","args"},
// then {"handlers": N}, the handlers still connected at the end.
// VARIANT: kwin6, kwin5 (the script), gnome (45 and later), gnome-legacy (43, 44).
// A step: {"focus": WINDOW or null}, {"rodent": true|false}, {"disable": true}.
// WINDOW for KWin: {pid, desktopFileName, resourceClass}; for GNOME Shell:
// {pid, appId (the .desktop id the window tracker knows, or null: then, as the
// real tracker does, a window-backed app "window:N"), wmClass}.
'use strict';
const fs = require('fs');
const vm = require('vm');

class Signal {
    constructor() { this.handlers = new Map(); this.next = 1; }
    connect(f) { const id = this.next++; this.handlers.set(id, f); return id; }
    disconnect(id) {
        if (!this.handlers.delete(id)) throw new Error(`disconnect of unknown handler ${id}`);
    }
    emit(...args) { for (const f of [...this.handlers.values()]) f(...args); }
}

function kwinWindow(w) {
    if (w === null) return null;
    return {pid: w.pid, desktopFileName: w.desktopFileName ?? '', resourceClass: w.resourceClass ?? ''};
}

function runKWin(variant, source, steps, calls) {
    const activated = new Signal();
    const workspace = {};
    let active = null;
    if (variant === 'kwin6') {
        workspace.windowActivated = {connect: f => activated.connect(f)};
        Object.defineProperty(workspace, 'activeWindow', {get: () => active});
    } else {
        workspace.clientActivated = {connect: f => activated.connect(f)};
        Object.defineProperty(workspace, 'activeClient', {get: () => active});
    }
    const callDBus = (service, path, iface, method, ...args) =>
        calls.push({service, path, iface, method, sig: null, args});
    const focus = w => {
        active = kwinWindow(w);
        activated.emit(active);
    };
    const first = steps.length > 0 && 'initial' in steps[0] ? steps.shift().initial : null;
    active = kwinWindow(first);
    vm.runInNewContext(source, {workspace, callDBus, console});
    for (const step of steps) {
        if ('focus' in step) focus(step.focus);
    }
    return activated.handlers.size;
}

function runGnome(variant, source, steps, calls) {
    const focusChanged = new Signal();
    let focused = null;
    const display = {
        connect: (what, f) => {
            if (what !== 'notify::focus-window') throw new Error(`unexpected signal ${what}`);
            return focusChanged.connect(f);
        },
        disconnect: id => focusChanged.disconnect(id),
        get focus_window() { return focused; },
    };
    const watches = new Map();
    let nextWatch = 1;
    let rodentThere = false;
    const Gio = {
        BusType: {SESSION: 2},
        BusNameWatcherFlags: {NONE: 0},
        DBusCallFlags: {NONE: 0, NO_AUTO_START: 1},
        bus_watch_name: (type, name, flags, appeared, vanished) => {
            if (type !== 2) throw new Error('not the session bus');
            const id = nextWatch++;
            watches.set(id, {name, appeared, vanished});
            if (rodentThere) appeared(null, name, ':1.1');
            else vanished(null, name);
            return id;
        },
        bus_unwatch_name: id => {
            if (!watches.delete(id)) throw new Error(`unwatch of unknown watch ${id}`);
        },
        DBus: {
            session: {
                call: (service, path, iface, method, params) => {
                    if (!rodentThere) throw new Error('called while Rodent is not on the bus');
                    calls.push({service, path, iface, method, sig: params.sig, args: Array.from(params.values)});
                },
            },
        },
    };
    const GLib = {Variant: class { constructor(sig, values) { this.sig = sig; this.values = values; } }};
    const Shell = {
        WindowTracker: {
            get_default: () => ({
                get_window_app: w => (w.appId
                    ? {get_id: () => w.appId, is_window_backed: () => false}
                    : {get_id: () => `window:${w.serial}`, is_window_backed: () => true}),
            }),
        },
    };
    let serial = 0;
    const gnomeWindow = w => (w === null ? null : {
        appId: w.appId ?? null,
        serial: ++serial,
        get_pid: () => w.pid,
        get_wm_class: () => w.wmClass ?? null,
    });
    const context = {global: {display}, console};
    let extension;
    if (variant === 'gnome') {
        // The module's imports are given, its default export taken.
        const body = source.replace(/^import .*;$/mg, '').replace('export default class', 'return class');
        const factory = vm.runInNewContext(`(function (Gio, GLib, Shell, Extension) {${body}})`, context);
        const Extension = class { constructor(metadata) { this.metadata = metadata; } };
        const Class = factory(Gio, GLib, Shell, Extension);
        extension = new Class({uuid: 'rodent-front-window@rodent.github.io'});
    } else {
        context.imports = {gi: {Gio, GLib, Shell}};
        extension = vm.runInNewContext(`${source}\ninit();`, context);
    }
    extension.enable();
    let enabled = true;
    for (const step of steps) {
        if ('focus' in step) {
            focused = gnomeWindow(step.focus);
            focusChanged.emit(display);
        } else if ('rodent' in step) {
            rodentThere = step.rodent;
            for (const w of watches.values()) {
                if (rodentThere) w.appeared(null, w.name, ':1.1');
                else w.vanished(null, w.name);
            }
        } else if ('disable' in step && enabled) {
            extension.disable();
            enabled = false;
        }
    }
    return focusChanged.handlers.size + watches.size;
}

function run(variant, file, steps) {
    const source = fs.readFileSync(file, 'utf8');
    const calls = [];
    const work = [...steps];
    const handlers = variant.startsWith('kwin') ? runKWin(variant, source, work, calls)
        : runGnome(variant, source, work, calls);
    return {calls, handlers};
}

module.exports = {run};

if (require.main === module) {
    const [variant, file, stepsJson] = process.argv.slice(2);
    const {calls, handlers} = run(variant, file, JSON.parse(stepsJson));
    for (const call of calls) console.log(JSON.stringify(call));
    console.log(JSON.stringify({handlers}));
}
