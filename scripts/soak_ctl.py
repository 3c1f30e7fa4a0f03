#!/usr/bin/env python3
"""rodentctl beside the running window, from two shells at once (scripts/soak --ctl).

usage: soak_ctl.py SECONDS BIN_FOLDER SOURCE_FOLDER

Starts `rodent --emulate` (offscreen, every XDG folder a scratch one) and runs
every rodentctl command in loops from two shells in parallel. The shells pass
through phases together (a barrier between phases):
  write    both change settings: the first shell the report rate, lift-off,
           response, lighting, macros and firmware; the second the DPI
           stages, sleep, wake, keys and profile names. After each change its
           value must be in the store (the settings file) and, for the rate
           and the DPI stages, in what the emulated mouse holds (its state
           file, written report by report);
  read     both run only read-only commands; the store and the mouse's state
           must be the same byte for byte before and after each one;
  profile  the first shell selects and imports profiles (the mouse must take
           the selected profile's rate and stages); the second reads.
Every exit code must be the one the command should give, and the window must
still run at the end. Prints how many commands of each kind ran and every
failure; exits 1 when anything failed.
"""
import http.server
import json
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
from collections import Counter
from pathlib import Path

SECONDS = float(sys.argv[1])
BIN = Path(sys.argv[2]).resolve()
SOURCE = Path(sys.argv[3]).resolve()
WRITE_S, READ_S, PROFILE_S = 6.0, 3.0, 3.0

root = Path(tempfile.mkdtemp(prefix="rodent-ctl-soak-"))
env = dict(os.environ)
for name in ("CONFIG", "DATA", "STATE", "CACHE"):
    (root / name.lower()).mkdir()
    env[f"XDG_{name}_HOME"] = str(root / name.lower())
(root / "run").mkdir(mode=0o700)
env["XDG_RUNTIME_DIR"] = str(root / "run")
env["QT_QPA_PLATFORM"] = "offscreen"
env.pop("RODENT_TRACE", None)
files = root / "files"
files.mkdir()

lock = threading.Lock()
counts = Counter()
failures = []


def fail(what):
    with lock:
        failures.append(what)
        if len(failures) <= 50:
            print("FAIL: " + what, flush=True)


def ctl(*words, expect=0, kind=None):
    """Runs rodentctl --emulate WORDS; checks the exit code; returns stdout."""
    kind = kind or " ".join(w for w in words[:2] if not w.startswith("-")) or words[0]
    try:
        p = subprocess.run([str(BIN / "rodentctl"), "--emulate", *words], env=env, cwd=files,
                           capture_output=True, text=True, timeout=120)
    except subprocess.TimeoutExpired:
        fail(f"{' '.join(words)}: no answer in 120 s")
        return ""
    with lock:
        counts[kind] += 1
    if p.returncode != expect:
        fail(f"{' '.join(words)}: exit {p.returncode}, expected {expect}: {p.stderr.strip()[-300:]}")
    return p.stdout


# --- The store and the mouse ---------------------------------------------------------

def store_files():
    return sorted((Path(env["XDG_DATA_HOME"]) / "Rodent Files" / "db").glob("*.db"))


def dump_store():
    text = []
    for f in store_files():
        db = sqlite3.connect(f"file:{f}?mode=ro", uri=True, timeout=30)
        try:
            text.append(f"== {f.name} {db.execute('PRAGMA user_version').fetchone()[0]}")
            for (table,) in db.execute("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"):
                for row in db.execute(f'SELECT * FROM "{table}" ORDER BY rowid'):
                    text.append(table + "|" + "|".join(map(str, row)))
        finally:
            db.close()
    return "\n".join(text)


def stored(model_file, keys):
    """The active profile and its values of `keys` in a model's settings file."""
    f = Path(env["XDG_DATA_HOME"]) / "Rodent Files" / "db" / model_file
    db = sqlite3.connect(f"file:{f}?mode=ro", uri=True, timeout=30)
    try:
        profile = db.execute("SELECT profile FROM t_profile_data WHERE status = 1").fetchone()[0]
        values = {}
        for key in keys:
            row = db.execute("SELECT value FROM t_configdata WHERE profile = ? AND key = ?", (profile, key)).fetchone()
            values[key] = int(row[0]) if row else None
        return profile, values
    finally:
        db.close()


state_path = None


def sensor_dpi(raw):
    """The wireless model's sensor (0x11): 50-steps to 10000, 100-steps to 12000, then thousands."""
    if raw <= 200:
        return raw * 50
    if raw <= 220:
        return 10000 + (raw - 200) * 100
    return 13000 + (raw - 221) * 1000


def mouse_state(mouse=0):
    """What emulated mouse `mouse` holds: rate code, stage count, active stage, DPI values."""
    lines = Path(state_path).read_text().splitlines()
    at = lines.index(next(l for l in lines if l.startswith(f"mouse {mouse} ")))
    raw = bytes.fromhex(lines[at + 1].split()[1])
    count = raw[1]
    dpi = [sensor_dpi(raw[3 + 2 * k] | raw[4 + 2 * k] << 8) for k in range(count)]
    return {"rate": raw[0], "count": count, "index": raw[2], "dpi": dpi}


def snapshot():
    return dump_store() + "\n--\n" + Path(state_path).read_text()


DPI_KEYS = ["report_rate", "dpi_count", "dpi_index"] + [f"dpi_group{k}_value" for k in range(6)]


def check_mouse_matches_store(what):
    """The wireless model's active profile: its rate and stages are what the mouse holds."""
    _, v = stored("rodent_pro_wireless_data1.db", DPI_KEYS)
    m = mouse_state(0)
    want = {"rate": v["report_rate"], "count": v["dpi_count"], "index": v["dpi_index"],
            "dpi": [v[f"dpi_group{k}_value"] for k in range(v["dpi_count"] or 0)]}
    if m != want:
        fail(f"{what}: the mouse holds {m}, the store {want}")


def show():
    out = ctl("show", "--type=1", "--json", kind="show")
    try:
        return json.loads(out)
    except ValueError:
        fail(f"show --json is no JSON: {out[:200]}")
        return {}


# --- A firmware service and packages ---------------------------------------------------

def prepare_firmware():
    subprocess.run([str(SOURCE / "scripts" / "make-signing-key"), str(root / "soak")], check=True,
                   capture_output=True)
    keys = Path(env["XDG_CONFIG_HOME"]) / "Rodent"
    keys.mkdir(mode=0o700, exist_ok=True)
    trusted = keys / "trusted-keys.pem"
    trusted.write_bytes((root / "soak.pem").read_bytes())
    trusted.chmod(0o600)
    package = files / "firmware-999.zip"
    with zipfile.ZipFile(package, "w") as z:
        z.writestr("firmware     -999.bin", bytes([0x5A]) * 480 + bytes([1]) * 20)
    subprocess.run([str(SOURCE / "scripts" / "sign-package"), str(root / "soak.key"), str(package)], check=True,
                   capture_output=True)
    served = {"/fw/mouse/version": b"999", "/fw/mouse/firmware-999.zip": package.read_bytes(),
              "/fw/mouse/firmware-999.zip.sig": Path(str(package) + ".sig").read_bytes()}

    class Service(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            body = served.get(self.path)
            self.send_response(200 if body is not None else 404)
            body = body if body is not None else b"not found\n"
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Service)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/fw"


MACRO = ('<?xml version="1.0" encoding="UTF-8"?>\r\n<macro><macroinfo macro_name="Soak{n}" play_times="2"/>'
         '<macroitems><item desc="" index="0" type="2" value="65" timestamp="0"/>'
         '<item desc="" index="1" type="3" value="65" timestamp="1"/></macroitems></macro>')


# --- The two shells --------------------------------------------------------------------

READ_ONLY = [
    ("list",), ("list", "--json"), ("show",), ("show", "--json"), ("show", "--type=2"), ("light",),
    ("light", "--json"), ("key", "list"), ("key", "list", "--type=2"), ("macro", "list"),
    ("macro", "list", "--json"), ("profile", "list"), ("emulator", "path"), ("help", "set"), ("--version",),
]


def read_only_commands(firmware_url, diagnose_status, n):
    commands = [(w, 0) for w in READ_ONLY]
    commands += [(("diagnose",), diagnose_status), (("firmware", "check", "--type=1", "--server", firmware_url), 0),
                 (("firmware", "check", "--server", firmware_url), 0),
                 (("profile", "export", str(1 + n % 4), f"export-{n % 2}.xml"), 0)]
    return commands


def shell(first, end, barrier, firmware_url, diagnose_status):
    rng = random.Random(1 if first else 2)
    n = 0
    imported = []  # the macro the first shell imported last (its id)
    while True:
        try:
            barrier.wait(timeout=300)
        except threading.BrokenBarrierError:
            return
        if time.monotonic() >= end:
            barrier.abort()
            return
        # Write phase.
        phase_end = time.monotonic() + WRITE_S
        while time.monotonic() < phase_end:
            n += 1
            if first:
                step = n % 8
                if step == 0:
                    rate = rng.choice([125, 250, 500, 1000])
                    ctl("set", "--type=1", "rate", str(rate), kind="set")
                    if show().get("rate_hz") != rate:
                        fail(f"set rate {rate}: show says {show().get('rate_hz')}")
                    check_mouse_matches_store(f"set rate {rate}")
                elif step == 1:
                    lift, resp = rng.choice([1, 2]), rng.randint(4, 20)
                    ctl("set", "--type=1", "liftoff", str(lift), "response", str(resp), kind="set")
                    s = show()
                    if (s.get("liftoff_mm"), s.get("response_ms")) != (lift, resp):
                        fail(f"set liftoff {lift} response {resp}: show says {s.get('liftoff_mm')} {s.get('response_ms')}")
                elif step == 2:
                    ctl("set", "--type=1", "rate", "333", expect=2, kind="set refused")
                elif step == 3:
                    mode = rng.choice(["off", "breathing", "steady", "neon", "wave"])
                    extra = [] if mode == "off" else [f"brightness={rng.randint(0, 4)}"]  # off has none
                    ctl("light", "--type=1", "set", mode, *extra, kind="light set")
                    got = json.loads(ctl("light", "--type=1", "--json", kind="light") or "{}").get("mode")
                    if got != mode:
                        fail(f"light set {mode}: light says {got}")
                elif step == 4:
                    ctl("light", "--type=1", "reset", kind="light reset")
                elif step == 5:
                    (files / "macro.xml").write_text(MACRO.format(n=n))
                    ctl("macro", "import", "macro.xml", kind="macro import")
                    listed = json.loads(ctl("macro", "list", "--json", kind="macro list") or "[]")
                    ids = [m.get("id") for m in listed.get("macros", []) if m.get("name") == f"Soak{n}"]
                    if not ids:
                        fail(f"macro import Soak{n}: not listed")
                    imported = ids[:1]
                elif step == 6 and imported:
                    ctl("macro", "delete", str(imported.pop()), kind="macro delete")
                else:
                    if n % 24 == 7:
                        ctl("firmware", "update", "--type=2", "--file", "firmware-999.zip", kind="firmware update")
                    ctl("firmware", "check", "--type=1", "--server", firmware_url, kind="firmware check")
            else:
                step = n % 7
                if step == 0:
                    count = rng.randint(1, 6)
                    dpi = [rng.randrange(100, 8000, 50) for _ in range(count)]
                    stage = rng.randint(1, count)
                    ctl("set", "--type=1", "dpi", ",".join(map(str, dpi)), "stage", str(stage), kind="set")
                    s = show()
                    if [d.get("dpi") for d in s.get("dpi", [])] != dpi or s.get("stage") != stage:
                        fail(f"set dpi {dpi} stage {stage}: show says {s.get('dpi')} {s.get('stage')}")
                    check_mouse_matches_store(f"set dpi {dpi}")
                elif step == 1:
                    sleep, wake = rng.choice([1, 2, 5, 10, 30]), rng.choice(["on", "off"])
                    ctl("set", "--type=1", "sleep", str(sleep), "wake", wake, "lights-off", rng.choice(["on", "off"]),
                        kind="set")
                    s = show()
                    if (s.get("sleep_s"), s.get("wake")) != (sleep * 60, wake == "on"):
                        fail(f"set sleep {sleep} wake {wake}: show says {s.get('sleep_s')} {s.get('wake')}")
                elif step == 2:
                    ctl("key", "set", "--type=1", "4", "key:ctrl+shift+f5", kind="key set")
                    if "Ctrl" not in ctl("key", "list", "--type=1", kind="key list").splitlines()[3]:
                        fail("key set 4: key list does not show it")
                elif step == 3:
                    ctl("key", "set", "--type=1", "1", "disable", expect=2, kind="key set refused")
                    ctl("key", "reset", "--type=1", kind="key reset")
                elif step == 4:
                    name = f"Soak {n}"
                    ctl("profile", "rename", "--type=1", "3", name, kind="profile rename")
                    if name not in ctl("profile", "list", "--type=1", kind="profile list"):
                        fail(f"profile rename {name}: not listed")
                elif step == 5:
                    ctl("set", "--type=2", "rate", str(rng.choice([1000, 2000, 4000, 8000])), kind="set")
                else:
                    ctl("profile", "export", "2", "profile.xml", kind="profile export")
        barrier.wait(timeout=300)
        # Read phase: nothing may change.
        phase_end = time.monotonic() + READ_S
        commands = read_only_commands(firmware_url, diagnose_status, n)
        while time.monotonic() < phase_end:
            n += 1
            words, status = rng.choice(commands)
            before = snapshot()
            ctl(*words, expect=status)
            if snapshot() != before:
                fail(f"{' '.join(words)} (read-only) changed the store or the mouse")
        barrier.wait(timeout=300)
        # Profile phase: the first shell switches, the second reads.
        phase_end = time.monotonic() + PROFILE_S
        while time.monotonic() < phase_end:
            n += 1
            if first:
                profile = rng.randint(1, 4)
                ctl("profile", "select", "--type=1", str(profile), kind="profile select")
                if stored("rodent_pro_wireless_data1.db", [])[0] != profile:
                    fail(f"profile select {profile}: the store has another active")
                check_mouse_matches_store(f"profile select {profile}")
                if n % 5 == 0 and (files / "profile.xml").exists():
                    ctl("profile", "import", "--type=1", "profile.xml", kind="profile import")
                    check_mouse_matches_store("profile import")
            else:
                words, status = rng.choice(read_only_commands(firmware_url, diagnose_status, n))
                ctl(*words, expect=status)


def main():
    global state_path
    firmware_url = prepare_firmware()
    window = subprocess.Popen([str(BIN / "rodent"), "--emulate"], env=env, cwd=root,
                              stdout=subprocess.DEVNULL, stderr=open(root / "window.log", "w"))
    try:
        start = time.monotonic()
        while not list((root / "run").glob("*.sock")):
            if window.poll() is not None or time.monotonic() - start > 60:
                print(f"soak: the window did not start (see {root}/window.log)")
                return 1
            time.sleep(0.1)
        # The window's first read fills the store; the commands are handed to it from now on.
        while "rodent_pro_wireless_data1.db" not in [f.name for f in store_files()]:
            time.sleep(0.1)
        state_path = ctl("emulator", "path").strip()
        diagnose_status = subprocess.run([str(BIN / "rodentctl"), "--emulate", "diagnose"], env=env,
                                         capture_output=True).returncode
        print(f"soak: rodentctl beside the window from two shells, {SECONDS:.0f} s (scratch folders in {root})",
              flush=True)
        end = time.monotonic() + SECONDS
        barrier = threading.Barrier(2)
        shells = [threading.Thread(target=shell, args=(first, end, barrier, firmware_url, diagnose_status))
                  for first in (True, False)]
        for s in shells:
            s.start()
        for s in shells:
            s.join()
        if window.poll() is not None:
            fail(f"the window ended with {window.returncode} (see {root}/window.log)")
        else:
            check_mouse_matches_store("at the end")
    finally:
        if window.poll() is None:
            window.send_signal(signal.SIGTERM)
            try:
                window.wait(timeout=20)
            except subprocess.TimeoutExpired:
                window.kill()
    total = sum(counts.values())
    print(f"soak: {total} commands in {SECONDS:.0f} s, {len(failures)} failures")
    for kind, n in sorted(counts.items()):
        print(f"  {kind:<20} {n}")
    if failures:
        print(f"soak: the window's log and the scratch folders are kept in {root}")
        return 1
    shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
