#!/usr/bin/env python3
"""Opens a page in headless Chromium and does what a person would do there.

    page_driver.py PAGE < STEPS

STEPS is a JSON list of JavaScript expressions, evaluated in the page one
after another once it has loaded, with the helpers of HELPERS at hand
(they click and type as a person does); a step {"media": "print"} shows the
page from then on as it is printed (its value is null). Prints one JSON object: the value of
each step, the errors the page raised (script exceptions, console errors,
blocked loads) and every address the page asked for besides itself.

Chromium is driven through its DevTools protocol on a pair of pipes
(--remote-debugging-pipe), so nothing listens on the network.
"""

import fcntl
import json
import os
import pathlib
import select
import shutil
import subprocess
import sys
import tempfile

# A guard against a browser that never answers; nothing here is timed.
ANSWER_WITHIN_SECONDS = 120

HELPERS = r"""
window.__t = {
  headers: (id) => Array.from(document.querySelectorAll('#' + id + ' thead th')).map((th) => th.textContent),
  rows: (id) => Array.from(document.querySelectorAll('#' + id + ' tbody tr'))
      .map((tr) => Array.from(tr.cells).map((td) => td.textContent)),
  sort: (id, name) => {
    const th = Array.from(document.querySelectorAll('#' + id + ' thead th')).find((h) => h.textContent === name);
    th.querySelector('button').click();
    return th.getAttribute('aria-sort');
  },
  filter: (id, text) => {
    const box = document.querySelector('#' + id + ' input.filter');
    box.focus();
    box.value = text;
    box.dispatchEvent(new Event('input', {bubbles: true}));
    return box.value;
  },
  shown: (id) => document.querySelector('#' + id + ' .shown').textContent,
  page: (id) => document.querySelector('#' + id + ' .page').textContent,
  next: (id) => { document.querySelector('#' + id + ' button.next').click(); return true; },
  perPage: (id, value) => {
    const select = document.querySelector('#' + id + ' select.size');
    select.value = value;
    select.dispatchEvent(new Event('change', {bubbles: true}));
    return select.value;
  },
  count: (selector) => document.querySelectorAll(selector).length,
};
true
"""


class Browser:
    def __init__(self, profile):
        binary = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
        if not binary:
            sys.exit("page_driver: no chromium on PATH (Debian package chromium)")
        command = [binary, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--disable-quic", "--mute-audio",
                   "--window-size=1280,1000", "--user-data-dir=" + profile, "--remote-debugging-pipe"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")  # Chromium will not start as root with its sandbox
        to_browser_read, to_browser_write = os.pipe()
        from_browser_read, from_browser_write = os.pipe()
        # Out of the way of descriptors 3 and 4, which the browser reads and writes.
        child_in = fcntl.fcntl(to_browser_read, fcntl.F_DUPFD_CLOEXEC, 10)
        child_out = fcntl.fcntl(from_browser_write, fcntl.F_DUPFD_CLOEXEC, 10)

        def descriptors():
            os.dup2(child_in, 3)
            os.dup2(child_out, 4)

        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log,
                                        close_fds=False, preexec_fn=descriptors)
        for fd in (to_browser_read, from_browser_write, child_in, child_out):
            os.close(fd)
        self.commands = to_browser_write
        self.answers = from_browser_read
        self.pending = b""
        self.next_id = 0
        self.events = []

    def _message(self):
        while b"\0" not in self.pending:
            ready, _, _ = select.select([self.answers], [], [], ANSWER_WITHIN_SECONDS)
            if not ready:
                raise RuntimeError("chromium did not answer")
            chunk = os.read(self.answers, 1 << 20)
            if not chunk:
                self.log.seek(0)
                raise RuntimeError("chromium ended: " + self.log.read().decode(errors="replace")[-2000:])
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        request = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            request["sessionId"] = session
        os.write(self.commands, json.dumps(request).encode() + b"\0")
        while True:
            message = self._message()
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError(method + ": " + json.dumps(message["error"]))
                return message.get("result", {})
            self.events.append(message)

    def wait_for(self, method):
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            message = self._message()
            if message.get("method") == method:
                return message
            self.events.append(message)

    def close(self):
        try:
            self.call("Browser.close")
        except RuntimeError:
            pass
        self.process.wait()


def evaluate(browser, session, expression):
    answer = browser.call("Runtime.evaluate", {"expression": expression, "returnByValue": True}, session)
    if "exceptionDetails" in answer:
        details = answer["exceptionDetails"]
        raise RuntimeError(expression + ": " + details.get("exception", {}).get("description", details["text"]))
    return answer["result"].get("value")


def step_result(browser, session, step):
    if isinstance(step, dict):
        browser.call("Emulation.setEmulatedMedia", {"media": step["media"]}, session)
        return None
    return evaluate(browser, session, step)


def problems(browser, page_url):
    errors = []
    requests = []
    for event in browser.events:
        method = event.get("method")
        params = event.get("params", {})
        if method == "Runtime.exceptionThrown":
            details = params["exceptionDetails"]
            errors.append(details.get("exception", {}).get("description", details.get("text")))
        elif method == "Runtime.consoleAPICalled" and params.get("type") == "error":
            errors.append(" ".join(str(a.get("value", a.get("description"))) for a in params.get("args", [])))
        elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
            errors.append(params["entry"].get("text"))
        elif method == "Network.requestWillBeSent":
            url = params["request"]["url"]
            if url != page_url and not url.startswith("data:"):
                requests.append(url)
    return errors, requests


def main():
    page = pathlib.Path(sys.argv[1]).resolve()
    steps = json.load(sys.stdin)
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
            session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
            for domain in ("Runtime", "Page", "Network", "Log"):
                browser.call(domain + ".enable", {}, session)
            browser.events.clear()
            page_url = page.as_uri()
            browser.call("Page.navigate", {"url": page_url}, session)
            browser.wait_for("Page.loadEventFired")
            evaluate(browser, session, HELPERS)
            results = [step_result(browser, session, step) for step in steps]
            errors, requests = problems(browser, page_url)
        finally:
            browser.close()
    json.dump({"results": results, "errors": errors, "requests": requests}, sys.stdout)


if __name__ == "__main__":
    main()
