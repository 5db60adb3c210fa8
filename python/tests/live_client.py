"""The stand-in for the visualisation application in the live-link tests.

Runs tests/orlith/live_client.py (Debian's Python websockets) in a child
process, one command per line, as the native live-link tests do; see that
script for its commands. The live link listens on port 8768, which the native
live-link tests hold under their lock; the Python tests run after them.
"""

import json
import os
import select
import subprocess
import time

PORT = 8768
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "orlith", "live_client.py")


class LiveClient:
    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", SCRIPT], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.pending = b""

    def post(self, command):
        """Sends a command without waiting for its answer."""
        self.process.stdin.write((command + "\n").encode("utf-8"))
        self.process.stdin.flush()

    def answer(self, timeout=20.0):
        """The next answer; {"error": "no answer"} when none comes in time."""
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                return {"error": "no answer"}
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                return {"error": "client ended"}
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return json.loads(line)

    def call(self, command, timeout=20.0):
        self.post(command)
        return self.answer(timeout)

    def next_message(self, timeout=20.0):
        """The next text frame the client received, parsed."""
        answer = self.call("recv %g" % timeout, timeout + 5)
        assert "message" in answer, answer
        return json.loads(answer["message"])

    def close(self):
        """Asks the child to quit and ends it by its pid when it does not."""
        try:
            self.post("quit")
            self.process.stdin.close()
        except (BrokenPipeError, ValueError):
            pass
        try:
            self.process.wait(timeout=2)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
