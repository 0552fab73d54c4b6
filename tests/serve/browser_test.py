#!/usr/bin/env python3
"""The page of tov serve in a real browser (headless Chromium from Debian),
driven over its DevTools pipe: the page loads and shows the demo BBS's nodes
and callers, a caller the BBS appends appears without a reload, hostile names
show as text and run nothing, and the browser logs no error.

  browser_test.py TOV TOV_DEMO_BBS [--screenshot PNG]

With --screenshot it then plays a few calls on the demo and saves the page as
the README shows it.

Exits 77 (skipped) only when no Chromium is installed."""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

TIMEOUT = 15.0


def fail(message):
    print("browser test: FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def pascal(text, width):
    data = text.encode("latin-1")[:width]
    return bytes([len(data)]) + data + bytes(width - len(data))


def caller_record(name, speed, date, log_on, log_off):
    """One 86-byte record of SLCALLER.BBS."""
    record = pascal(name, 35) + bytes(63 - 36) + struct.pack("<H", speed)
    record += pascal(date, 8) + pascal(log_on, 5) + pascal(log_off, 5)
    assert len(record) == 86, len(record)
    return record


class Browser:
    """Chromium with --remote-debugging-pipe: commands on fd 3, answers on fd 4,
    each message JSON ending in a NUL byte."""

    def __init__(self, program, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def fds():
            # Out of the way first, so neither lands on the other's number.
            commands, answers = os.dup(to_browser_r) + 100, os.dup(from_browser_w) + 100
            os.dup2(to_browser_r, commands)
            os.dup2(from_browser_w, answers)
            os.dup2(commands, 3)
            os.dup2(answers, 4)

        self.process = subprocess.Popen(
            [program, "--headless", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--user-data-dir=" + profile, "--window-size=1280,1000",
             "about:blank"],
            preexec_fn=fds, pass_fds=(3, 4),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        os.set_blocking(self.from_browser, False)
        self.pending = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def close(self):
        self.process.kill()
        self.process.wait(timeout=TIMEOUT)

    def _read(self, deadline):
        import select
        while b"\0" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                fail("the browser did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], left)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    fail("the browser ended")
                self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + TIMEOUT
        while True:
            answer = self._read(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    fail(method + ": " + json.dumps(answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method):
        deadline = time.monotonic() + TIMEOUT
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            event = self._read(deadline)
            if event.get("method") == method:
                return event
            self.events.append(event)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            fail("script error in the check: " + json.dumps(result["exceptionDetails"]))
        return result["result"].get("value")

    def wait_true(self, expression, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return
            time.sleep(0.1)
        fail(what)

    def errors(self):
        self.call("Runtime.evaluate", {"expression": "1"})  # collects what is waiting
        found = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Runtime.exceptionThrown":
                found.append(json.dumps(params.get("exceptionDetails", {}))[:300])
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                found.append(json.dumps(params.get("args", []))[:300])
            elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
                found.append(params["entry"].get("text", "")[:300])
        return found


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    tov, demo = sys.argv[1], sys.argv[2]
    screenshot = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--screenshot" else None
    chromium = shutil.which("chromium-headless-shell") or shutil.which("chromium")
    if not chromium:
        print("browser test: SKIPPED: no chromium-headless-shell or chromium installed "
              "(scripts/deps test installs chromium-headless-shell)")
        return 77
    work = tempfile.mkdtemp(prefix="tov-browser-")
    server = browser = None
    try:
        subprocess.run([demo, work], check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT)
        bbs = os.path.join(work, "BBS")
        slcaller = os.path.join(bbs, "NODE1", "SLCALLER.BBS")
        today = time.strftime("%m-%d-%y")
        hostile = ["<img src=x onerror=__hit=1>", "<script>__hit=2</script>"]
        with open(slcaller, "ab") as f:
            for name in hostile:
                f.write(caller_record(name, 2400, today, "00:01", "00:02"))
        server = subprocess.Popen([tov, "serve", "--listen", "127.0.0.1:0", bbs],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = server.stdout.readline()
        if "http://" not in line:
            fail("tov serve did not start: " + line + server.stderr.read())
        url = line.split()[2]

        browser = Browser(chromium, os.path.join(work, "profile"))
        target = browser.call("Target.createTarget", {"url": "about:blank"}, session=False)
        attached = browser.call("Target.attachToTarget",
                                {"targetId": target["targetId"], "flatten": True}, session=False)
        browser.session = attached["sessionId"]
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            browser.call(domain)
        browser.call("Page.navigate", {"url": url})
        browser.wait_event("Page.loadEventFired")

        text = browser.evaluate("document.body.innerText")
        for shown in ("Juniper Ashdown", "Ines Marlowe", "Nodes", "Last callers"):
            if shown not in text:
                fail("the page does not show " + shown)
        for name in hostile:
            if not browser.evaluate(
                    "[...document.querySelectorAll('#callers td.name')].some("
                    "c => c.textContent === %s)" % json.dumps(name)):
                fail("the name %s is not shown as text" % name)
        if browser.evaluate("document.querySelectorAll('main img, main script').length") != 0:
            fail("a caller's name became an element")
        browser.wait_true("document.getElementById('status').textContent === 'live'",
                          "the live stream did not open")

        browser.evaluate("window.__sameLoad = 42")
        with open(slcaller, "ab") as f:
            f.write(caller_record("Zelda Newcomer", 14400, today, "00:05", "00:09"))
        browser.wait_true("document.getElementById('callers').textContent.includes('Zelda Newcomer')",
                          "the appended caller did not appear")
        if browser.evaluate("window.__sameLoad") != 42:
            fail("the page was reloaded to show the caller")
        if browser.evaluate("typeof window.__hit") != "undefined":
            fail("a hostile name ran as a script")
        errors = browser.errors()
        if errors:
            fail("the browser logged errors: " + "; ".join(errors))
        if screenshot:
            # For the README: a few calls played today, shown as they come.
            subprocess.run([demo, "--simulate", "--rate", "600", "--count", "10", "--seed", "7",
                            work], check=True, stdout=subprocess.DEVNULL, timeout=TIMEOUT)
            browser.wait_true("!document.querySelector('#today dd').textContent.startsWith('0')",
                              "today's calls did not appear")
            time.sleep(1)
            shot = browser.call("Page.captureScreenshot", {"format": "png"})
            import base64
            with open(screenshot, "wb") as f:
                f.write(base64.b64decode(shot["data"]))
        print("browser test: the page loads, shows nodes and callers, follows an appended "
              "caller without a reload, shows hostile names as text; no browser error")
        return 0
    finally:
        if browser:
            browser.close()
        if server:
            server.terminate()
            server.wait(timeout=TIMEOUT)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
