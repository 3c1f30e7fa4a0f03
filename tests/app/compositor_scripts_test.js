// Rodent's KWin script and GNOME Shell extensions, run under the fake
// compositor of compositor_harness.js: each reports every change of the
// window in front to Rodent's ActiveWindowChanged, and nothing else.
//   node compositor_scripts_test.js DATA_FOLDER
'use strict';
const assert = require('assert');
const path = require('path');
const {run} = require('./compositor_harness.js');

const data = process.argv[2];
const kwin = path.join(data, 'kwin', 'rodent_front_window.js');
const uuid = 'rodent-front-window@rodent.github.io';
const gnome = path.join(data, 'gnome-shell', uuid, 'extension.js');
const gnomeLegacy = path.join(data, 'gnome-shell', 'legacy', uuid, 'extension.js');

const target = {
    service: 'io.github.rodent.Rodent',
    path: '/io/github/rodent/Rodent',
    iface: 'io.github.rodent.FrontWindow',
    method: 'ActiveWindowChanged',
};
const reports = calls => calls.map(c => {
    assert.deepStrictEqual({service: c.service, path: c.path, iface: c.iface, method: c.method}, target);
    return c.args;
});

let failures = 0;
function check(name, f) {
    try {
        f();
        console.log(`ok   ${name}`);
    } catch (e) {
        failures++;
        console.log(`FAIL ${name}\n${e.stack}`);
    }
}

for (const variant of ['kwin6', 'kwin5']) {
    check(`${variant}: the window in front at load, then each change`, () => {
        const {calls, handlers} = run(variant, kwin, [
            {initial: {pid: 100, desktopFileName: 'org.kde.dolphin', resourceClass: 'dolphin'}},
            {focus: {pid: 200, desktopFileName: '', resourceClass: 'steam_app_1234'}},  // no desktop file
            {focus: null},                                                                // nothing in front
            {focus: {pid: 0, desktopFileName: 'game', resourceClass: 'game'}},            // no process told
        ]);
        assert.deepStrictEqual(reports(calls), [
            [100, 'org.kde.dolphin'],
            [200, 'steam_app_1234'],
            [0, ''],
            [0, 'game'],
        ]);
        assert.strictEqual(handlers, 1);
    });
}

for (const [variant, file] of [['gnome', gnome], ['gnome-legacy', gnomeLegacy]]) {
    check(`${variant}: reports only while Rodent is on the bus, each focus change`, () => {
        const {calls} = run(variant, file, [
            {focus: {pid: 50, appId: 'firefox-esr.desktop', wmClass: 'firefox-esr'}},  // Rodent not there yet
            {rodent: true},                                                            // told at once
            {focus: {pid: 60, appId: null, wmClass: 'Game.exe'}},                      // unknown to the tracker
            {focus: null},
            {rodent: false},
            {focus: {pid: 70, appId: 'org.gnome.Nautilus.desktop'}},
            {rodent: true},
        ]);
        assert.deepStrictEqual(reports(calls), [
            [50, 'firefox-esr'],
            [60, 'Game.exe'],
            [0, ''],
            [70, 'org.gnome.Nautilus'],
        ]);
        for (const c of calls) assert.strictEqual(c.sig, '(us)');
    });

    check(`${variant}: disabled, it leaves nothing connected and reports nothing`, () => {
        const {calls, handlers} = run(variant, file, [
            {rodent: true},
            {disable: true},
            {focus: {pid: 80, appId: 'x.desktop'}},
            {rodent: false},
            {rodent: true},
        ]);
        assert.deepStrictEqual(reports(calls), [[0, '']]);
        assert.strictEqual(handlers, 0);
    });
}

if (failures > 0) {
    console.log(`${failures} failed`);
    process.exit(1);
}
