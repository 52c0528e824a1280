#!/usr/bin/env python3
"""The Windows command line under Wine against the forwarding automation server.

Equivalence: one generated Marg export is imported twice, once by `wine vantrel.exe import
--engine automation` (through the automation objects the server forwards to a reference engine)
and once by the Linux `vantrel import` (the reference engine linked directly). The two companies
must hold the same masters, stock, series, vouchers and CONFIG rows, their engines must have
received the same calls in the same order, and both runs must log the same entries.

Faults: a class that is not registered, a method that raises, and a by-reference error text left
unset each reach the user as the run's own messages and log entries.

Usage: wine_checks.py LINUX_VANTREL WINDOWS_BUILD_DIR
"""
import http.server
import json
import os
import threading
import re
import shutil
import subprocess
import sys
import time

linux_vantrel, win_dir = sys.argv[1], os.path.abspath(sys.argv[2])
exe = os.path.join(win_dir, "vantrel.exe")
work = os.path.join(win_dir, "wine-checks")
env = dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(win_dir, "wineprefix"))
env.pop("VANTREL_USAGE_URL", None)
results = []


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def run(command, extra_env=None, expect=None):
    started = time.monotonic()
    done = subprocess.run(command, env=dict(env, **(extra_env or {})), capture_output=True,
                          text=True, errors="replace", timeout=900, stdin=subprocess.DEVNULL)
    if expect is not None and done.returncode not in expect:
        raise AssertionError("%s exited %d\nstdout:\n%s\nstderr:\n%s" % (
            " ".join(command), done.returncode, done.stdout[-3000:], done.stderr[-3000:]))
    done.seconds = time.monotonic() - started
    return done


def wine(*arguments, extra_env=None, expect=(0,)):
    return run(["wine", exe] + list(arguments), extra_env, expect)


def check(name, function):
    try:
        function()
        results.append((name, None))
        print("PASS", name, flush=True)
    except AssertionError as failure:
        results.append((name, str(failure)))
        print("FAIL", name, "\n" + str(failure), flush=True)


def dump(home, code, windows=False):
    """The company as JSON Lines, read by the program of the system that made it (its data
    folder is named in that system's own paths)."""
    if windows:
        text = wine("pelm", "dump", "--home", windows_path(home), "--company", code,
                    "--calls").stdout
    else:
        text = run([linux_vantrel, "pelm", "dump", "--home", home, "--company", code, "--calls"],
                   expect=(0,)).stdout
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def comparable(records, home):
    """The records with what differs by nature between two companies taken out: the company's
    GUID, where its installation lies, and the sequence numbers of the journal."""
    data_paths = [home + "/", home + "/DATA/", windows_path(home) + "\\",
                  windows_path(home) + "\\DATA\\"]
    guids = [r["guid"] for r in records if r.get("record") == "company" and r.get("guid")]
    out = []
    for record in records:
        if guids:
            record = json.loads(json.dumps(record).replace(guids[0], "<guid>"))
        record = dict(record)
        if record.get("record") == "company":
            record.pop("guid", None)
        if record.get("record") == "call":
            record.pop("seq", None)
            if record.get("op") == "OpenDB":
                record["args"] = ["<path>" if isinstance(a, str) and any(
                    a.startswith(p[:len(home)]) or a.startswith(windows_path(home)) for p in data_paths)
                    else a for a in record["args"]]
        out.append(record)
    return out


def first_difference(left, right):
    for i, (a, b) in enumerate(zip(left, right)):
        if a != b:
            return "record %d differs:\n  direct:     %s\n  automation: %s" % (
                i, json.dumps(a)[:600], json.dumps(b)[:600])
    return "the direct company has %d records, the automation one %d" % (len(left), len(right))


def log_lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [line.rstrip("\r\n") for line in f if line.strip()]


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
marg = os.path.join(work, "marg")
linux_home = os.path.join(work, "pelm-direct")
win_home = os.path.join(work, "pelm-automation")
journal = os.path.join(work, "server-journal.txt")
timings = {}

run([linux_vantrel, "sample-export", "--out", marg, "--vouchers", "200", "--seed", "7"], expect=(0,))
run([linux_vantrel, "pelm", "init", "--home", linux_home], expect=(0,))
run([linux_vantrel, "pelm", "create-company", "--home", linux_home, "--name", "Demo Traders",
     "--fy", "2024"], expect=(0,))
started = time.monotonic()
wine("pelm", "init", "--home", windows_path(win_home))
wine("pelm", "create-company", "--home", windows_path(win_home), "--name", "Demo Traders",
     "--fy", "2024")
timings["wine vantrel.exe pelm init + create-company"] = time.monotonic() - started

# The usage service, on this machine: it records each report and accepts it.
reports = []


class UsageService(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        reports.append((self.path, [(k, v) for k, v in self.headers.items()]))
        body = b"T"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


usage_service = http.server.ThreadingHTTPServer(("127.0.0.1", 0), UsageService)
threading.Thread(target=usage_service.serve_forever, daemon=True).start()
usage_url = "http://127.0.0.1:%d/" % usage_service.server_address[1]

common = ["--company", "0001", "--year", "2024", "--masters", "--vouchers", "--confirm-state",
          "--map-groups", "auto"]
direct = run([linux_vantrel, "import", "--marg", marg, "--pelm-home", linux_home, "--log",
              os.path.join(work, "direct-log.txt")] + common, expect=(0, 1))
linked = wine("import", "--engine", "automation", "--marg", windows_path(marg), "--pelm-home",
              windows_path(win_home), "--log", windows_path(os.path.join(work, "automation-log.txt")),
              *common, extra_env={"VANTREL_SERVER_JOURNAL": journal, "VANTREL_USAGE_URL": usage_url},
              expect=(0, 1))
usage_service.shutdown()
timings["linux vantrel import"] = direct.seconds
timings["wine vantrel.exe import --engine automation"] = linked.seconds


def equivalence_of_companies():
    assert linked.returncode == direct.returncode, (direct.returncode, linked.returncode,
                                                    linked.stderr[-2000:])
    left = comparable(dump(linux_home, "0001"), linux_home)
    right = comparable(dump(win_home, "0001", windows=True), win_home)
    kinds = {r["record"] for r in left}
    assert {"master", "voucher", "config", "call"} <= kinds, kinds
    assert sum(r["record"] == "voucher" for r in left) > 0
    assert left == right, first_difference(left, right)


def equivalence_of_logs():
    assert log_lines(os.path.join(work, "direct-log.txt")) == \
        log_lines(os.path.join(work, "automation-log.txt"))
    # Everything the run printed but the log file's own path.
    summary = lambda text: [l for l in text.splitlines() if not l.startswith("Conversion log: ")]
    assert summary(direct.stdout) == summary(linked.stdout), (direct.stdout, linked.stdout)


def server_saw_every_call_through_automation():
    with open(journal, encoding="utf-8") as f:
        calls = [line.rstrip("\n") for line in f]
    names = [c.split("(")[0] for c in calls if "(" in c]
    ops = [r["op"] for r in dump(win_home, "0001", windows=True) if r["record"] == "call"]
    for expected in ("CFixedInterface.OpenDB", "CCompany.Load", "CMastConfig.Load",
                     "CFixedInterface.savemasterfromxml", "CFixedInterface.SaveVchFromXML",
                     "CFixedInterface1.SaveVchSeriesForMultiSeriesCreation",
                     "CFixedInterface.ExecuteQuery", "CFixedInterface1.GetCompGUID"):
        assert expected in names, expected
    # The by-reference arguments travel as such.
    assert any(c.startswith("CFixedInterface.SaveVchFromXML(ref int16, text, ref text, text, int16)")
               for c in calls), [c for c in calls if "SaveVchFromXML" in c][:1]
    assert any(c.startswith("CFixedInterface.savemasterfromxml(int16, text, ref text)")
               for c in calls)
    # Every object made was released before the program ended.
    made = [c for c in calls if c.startswith("create ")]
    released = [c for c in calls if c.startswith("release ")]
    assert len(made) == len(released) and len(made) >= 8, (len(made), len(released))
    assert names.count("CFixedInterface.savemasterfromxml") == ops.count("savemasterfromxml")
    assert names.count("CFixedInterface.SaveVchFromXML") == ops.count("SaveVchFromXML")


def usage_reports_over_winhttp():
    guid = [r for r in dump(win_home, "0001", windows=True) if r["record"] == "company"][0]["guid"]
    sub_names = ["InProcess", "Completed" if linked.returncode == 0 else "Partial Completed"]
    assert len(reports) == 2, reports
    for (path, headers), sub_name in zip(reports, sub_names):
        assert path == "/PWSServices.ashx?", path
        mine = [(k, v) for k, v in headers if k in ("SC", "AppName", "ModuleName", "ModuleSubName",
                                                   "Identity", "DontUpdateBlankIdentityKeyCtr")]
        assert mine == [("SC", "501"), ("AppName", "Vantrel"), ("ModuleName", "Data Conversion"),
                        ("ModuleSubName", sub_name), ("Identity", guid + "_2024"),
                        ("DontUpdateBlankIdentityKeyCtr", "Y")], mine


check("the automation run and the direct run make the same company", equivalence_of_companies)
check("the usage reports go out over WinHTTP with their headers in order",
      usage_reports_over_winhttp)
check("the automation run and the direct run log the same entries", equivalence_of_logs)
check("every engine call went through the automation objects, each object released",
      server_saw_every_call_through_automation)


def fault_run(name, extra, engine_env=None, engine=("--engine", "automation")):
    home = os.path.join(work, "pelm-" + name)
    wine("pelm", "init", "--home", windows_path(home))
    wine("pelm", "create-company", "--home", windows_path(home), "--name", "Demo Traders",
         "--fy", "2024")
    log = os.path.join(work, name + "-log.txt")
    done = wine("import", *engine, "--marg", windows_path(marg), "--pelm-home",
                windows_path(home), "--log", windows_path(log), *common, *extra,
                extra_env=engine_env, expect=None)
    return done, (log_lines(log) if os.path.exists(log) else [])


def missing_class():
    done, _ = fault_run("missing-class", ["--engine-prefix", "Absent2L21"])
    assert done.returncode == 2, done.returncode
    assert "Error: Unable to connect to database." in done.stderr, done.stderr
    assert "Absent2L21.CFixedInterface is not registered" in done.stderr, done.stderr
    assert "Error: Pelm is not correctly installed on this PC." in done.stderr, done.stderr


def missing_class_from_environment():
    # No --engine: on Windows the automation link is the default.
    done, _ = fault_run("missing-class-env", [], {"VANTREL_ENGINE_PREFIX": "Other2L30"}, engine=())
    assert done.returncode == 2, done.returncode
    assert "Other2L30.CFixedInterface is not registered" in done.stderr, done.stderr


def one_class_missing():
    # The company object's class alone goes from the registry; the server is registered again
    # afterwards, whatever the run did.
    run(["wine", "reg", "delete", "HKCR\\Pelm2L21.CCompany", "/f"], expect=(0,))
    try:
        done, _ = fault_run("company-class-missing", [])
    finally:
        run(["wine", "regsvr32", "/s", windows_path(os.path.join(win_dir, "cmake",
                                                                  "forwarding_server.dll"))],
            expect=(0,))
    assert done.returncode == 2, done.returncode
    assert "Error: Pelm is not correctly installed on this PC. Company.Load: The class " \
        "Pelm2L21.CCompany is not registered" in done.stderr, done.stderr
    assert "Unable to connect to database." not in done.stderr, done.stderr


def raising_method():
    done, log = fault_run("raising", [], {"VANTREL_SERVER_FAULT": "raise:savemasterfromxml"})
    assert done.returncode == 1, (done.returncode, done.stderr[-2000:])
    hits = [l for l in log if "The engine failed in savemasterfromxml (injected)." in l]
    assert hits, log[:5]
    assert "The masters and the vouchers have been imported successfully!" in done.stdout


def unset_error_text():
    done, log = fault_run("unset", [], {"VANTREL_SERVER_FAULT": "unset:SaveVchFromXML"})
    assert done.returncode == 1, (done.returncode, done.stderr[-2000:])
    hits = [l for l in log if "The engine refused the voucher without saying why." in l]
    assert len(hits) > 0, log[:5]


check("a class that is not registered stops the run with the connect messages", missing_class)
check("VANTREL_ENGINE_PREFIX names the release of the default engine link",
      missing_class_from_environment)
check("a company object whose class is missing says so and which", one_class_missing)
check("a method that raises is logged with the object's own words", raising_method)
check("a refusal whose error text was left unset is logged, not lost", unset_error_text)

for step, seconds in timings.items():
    print("time: %-45s %6.1f s" % (step, seconds))
failed = sum(1 for _, failure in results if failure)
print("wine: %d passed, %d failed" % (len(results) - failed, failed))
sys.exit(1 if failed else 0)
