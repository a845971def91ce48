#!/usr/bin/env python3
"""page-latency.py KINETA [ROUNDS]: the wall time from opening the web page
to a new step test ready to draw, as a tuner meets it, on this machine.

One `kineta serve` over a fresh storage folder. Each round, interleaved:
  page:  the page's own loads (/, the files it names, /api/session,
         /api/config, /api/runs), POST /api/runs
         with the token, the test's "done" on the event stream, then the runs
         list naming it and the run's curve (/api/runs/NAME): what the table
         and the chart need to draw it;
  sweep: the same case as `kineta sweep --jobs 1` runs it from the shell,
         for what the session itself costs.
Prints each round, the median of each, the page's median over the 2 s goal
and over the sweep's (the page's own cost beyond the session).
PAGE_LATENCY_BASELINE_KINETA=PATH adds another build's page, taken in turns
with this one's in every round.
"""

import http.client
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

GOAL_S = 2.0


def start_serve(kineta, folder):
    os.makedirs(os.path.join(folder, "storage"))
    err = open(os.path.join(folder, "serve.err"), "w+")
    child = subprocess.Popen([kineta, "serve", "--web", "0"], cwd=folder,
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err)
    for _ in range(200):
        err.seek(0)
        found = re.search(r"web page at http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)", err.read())
        if found:
            return child, int(found.group(1)), found.group(2)
        time.sleep(0.05)
    child.kill()
    sys.exit("page-latency: kineta serve did not say where its page is")


class EventStream:
    """The page's event stream; `wait_done(name)` returns once that test ended."""

    def __init__(self, port):
        self.ended = {}
        self.cond = threading.Condition()
        self.conn = http.client.HTTPConnection("127.0.0.1", port)
        self.conn.request("GET", "/api/events")
        self.answer = self.conn.getresponse()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        event = None
        for raw in self.answer:
            line = raw.decode().rstrip("\n")
            if line.startswith("event: "):
                event = line[7:]
            elif line.startswith("data: ") and event == "test":
                test = json.loads(line[6:])
                if test["state"] in ("done", "failed"):
                    with self.cond:
                        self.ended[test["name"]] = test["state"]
                        self.cond.notify_all()

    def wait_done(self, name, timeout=60):
        with self.cond:
            self.cond.wait_for(lambda: name in self.ended, timeout)
            return self.ended.get(name)


def get(port, path):
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.request("GET", path)
    answer = conn.getresponse()
    body = answer.read()
    conn.close()
    if answer.status != 200:
        sys.exit(f"page-latency: GET {path}: {answer.status}")
    return body


def page_round(port, token, stream, test):
    start = time.monotonic()
    html = get(port, "/").decode()
    # Its scripts, style and icon; not the downloads it links to.
    files = re.findall(r'(?:src|href)="(/[^"]*\.(?:js|css|ico|svg))"', html)
    for path in files + ["/api/session", "/api/config", "/api/runs"]:
        get(port, path)
    conn = http.client.HTTPConnection("127.0.0.1", port)
    conn.request("POST", "/api/runs", json.dumps(test),
                 {"Content-Type": "application/json", "X-Kineta-Token": token})
    answer = conn.getresponse()
    body = json.loads(answer.read())
    conn.close()
    if answer.status != 202:
        sys.exit(f"page-latency: POST /api/runs: {answer.status} {body}")
    name = body["name"]
    if stream.wait_done(name) != "done":
        sys.exit(f"page-latency: {name} did not run")
    listed = [run["name"] for run in json.loads(get(port, "/api/runs"))]
    if name not in listed:
        sys.exit(f"page-latency: {name} is not listed")
    get(port, "/api/runs/" + name)
    return time.monotonic() - start


def sweep_round(kineta, folder, test):
    keep = tempfile.mkdtemp(dir=folder)
    start = time.monotonic()
    subprocess.run([kineta, "sweep", "--joint", test["joint"], "--p", str(test["p"]), "--i",
                    str(test["i"]), "--d", str(test["d"]), "--target", str(test["target_deg"]),
                    "--jobs", "1", "--keep", os.path.join(keep, "kept")],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.monotonic() - start


class Page:
    def __init__(self, kineta, folder):
        self.child, self.port, self.token = start_serve(kineta, folder)
        self.stream = EventStream(self.port)
        self.times = []

    def round(self, test):
        self.times.append(page_round(self.port, self.token, self.stream, test))
        return self.times[-1]

    def stop(self):
        self.child.terminate()
        self.child.wait()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    kineta = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    baseline = os.environ.get("PAGE_LATENCY_BASELINE_KINETA")
    folder = tempfile.mkdtemp(prefix="kineta-page-latency-")
    pages = []
    try:
        pages.append(Page(kineta, os.path.join(folder, "this")))
        if baseline:
            pages.append(Page(os.path.abspath(baseline), os.path.join(folder, "baseline")))
        time.sleep(0.2)  # the streams are open, as the page's is
        sweep = []
        for n in range(rounds):
            test = {"joint": "RFLEG_J1", "p": 16 + n, "i": 4, "d": 1, "target_deg": 30}
            line = f"round {n + 1}: page open to run ready {pages[0].round(test):.3f} s"
            if baseline:
                line += f", the baseline's {pages[1].round(test):.3f} s"
            sweep.append(sweep_round(kineta, folder, test))
            print(line + f", kineta sweep of the case {sweep[-1]:.3f} s")
        p, s = statistics.median(pages[0].times), statistics.median(sweep)
        line = (f"median: page {p:.3f} s, sweep {s:.3f} s; page / 2 s goal {p / GOAL_S:.2f}, "
                f"page / sweep {p / s:.2f}")
        if baseline:
            b = statistics.median(pages[1].times)
            line += f"; baseline {b:.3f} s, baseline / sweep {b / s:.2f}, page / baseline {p / b:.2f}"
        print(line)
    finally:
        for page in pages:
            page.stop()
        shutil.rmtree(folder, ignore_errors=True)


main()
