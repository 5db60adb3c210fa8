"""start_telemetry_daemon: its results against a loopback HTTPS server whose certificate is trusted through SSL_CERT_FILE.

Every run that could reach an upload happens in a child interpreter that
imports the test build of the module, whose uploads go to https://127.0.0.1
at the port in VELKOR_TEST_TELEMETRY_PORT: the call blocks its interpreter
for the whole wait and upload, and nothing leaves this machine.
"""

import http.server
import json
import os
import ssl
import subprocess
import sys
import threading

import pytest

import velkor

LOOPBACK_MODULE = os.path.join(os.path.dirname(velkor.__file__), "loopback")
RECORDS = 600  # each about 1 kB: above the 524,288 bytes that end the wait at once


class TelemetryService(http.server.ThreadingHTTPServer):
    """An HTTPS server on a free loopback port that records each request and answers with `status`."""

    def __init__(self, folder, status=200):
        self.certificate, key = os.path.join(folder, "service.pem"), os.path.join(folder, "service.key")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                        "-nodes", "-days", "2", "-subj", "/CN=velkor-telemetry-test", "-addext",
                        "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", self.certificate],
                       check=True, capture_output=True)
        self.status, self.requests = status, []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_PUT(handler):
                body = handler.rfile.read(int(handler.headers.get("Content-Length", 0)))
                self.requests.append((handler.path, handler.headers.get("Content-Type"), body))
                handler.send_response(self.status)
                handler.send_header("Content-Length", "0")
                handler.end_headers()

            def log_message(handler, *arguments):
                pass

        super().__init__(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certificate, key)
        self.socket = context.wrap_socket(self.socket, server_side=True)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.shutdown()
        self.server_close()
        self.thread.join()


@pytest.fixture
def folder(tmp_path):
    telemetry = tmp_path / "velkor"
    telemetry.mkdir(mode=0o700)
    return telemetry


@pytest.fixture
def service(tmp_path):
    server = TelemetryService(str(tmp_path))
    try:
        yield server
    finally:
        server.stop()


def write_log(folder, extra_lines=()):
    lines = [json.dumps({"record": i, "pad": "x" * 1000}) for i in range(RECORDS)] + list(extra_lines)
    (folder / "telemetry.log").write_text("".join(line + "\n" for line in lines))


def run_daemon(arguments, service=None, trust=True, log_level=None):
    """start_telemetry_daemon in a child interpreter whose argument list is ["-c"] + arguments."""
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PYTHONPATH": LOOPBACK_MODULE}
    if service is not None:
        environment["VELKOR_TEST_TELEMETRY_PORT"] = str(service.server_address[1])
        if trust:
            environment["SSL_CERT_FILE"] = service.certificate
    if log_level:
        environment["VELKOR_LOG_LEVEL"] = log_level
    script = "import velkor; print('result', velkor.start_telemetry_daemon(), flush=True)"
    if log_level:
        # The logger's printer thread writes on its own; lines still queued
        # when the interpreter exits are dropped, so the child gives it time.
        script += "; import time; time.sleep(1.0)"
    child = subprocess.run([sys.executable, "-c", script] + [str(a) for a in arguments], env=environment,
                           capture_output=True, text=True, timeout=120)
    results = [line for line in child.stdout.splitlines() if line.startswith("result ")]
    assert results, child.stderr
    return int(results[-1].split()[1]), child.stdout


def test_a_large_log_is_uploaded_at_once_and_emptied(folder, service):
    write_log(folder)
    assert run_daemon([folder], service) == (0, "result 0\n")
    assert (folder / "telemetry.log").read_text() == ""
    [(path, content_type, body)] = service.requests
    assert (path, content_type) == ("/v1/log/plan", "application/json")
    assert [record["record"] for record in json.loads(body)] == list(range(RECORDS))


@pytest.mark.parametrize("log_level, noted", [("info", True), ("warn", False)])
def test_skipped_lines_are_noted_through_the_modules_logger_at_info_level(folder, service, log_level, noted):
    write_log(folder, extra_lines=["not json"])
    result, output = run_daemon([folder], service, log_level=log_level)
    assert result == 0
    note = "[velkor.telemetry] Uploaded %d telemetry records; skipped 1 blank or malformed lines." % RECORDS
    assert (note in output) is noted


def test_importing_starts_the_modules_own_printer_thread_beside_the_librarys():
    script = ("import os; before = len(os.listdir('/proc/self/task')); import velkor; "
              "print(len(os.listdir('/proc/self/task')) - before)")
    child = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert child.stdout == "2\n", child.stderr


@pytest.mark.parametrize("status, trust", [(500, True), (200, False)], ids=["refused", "untrusted certificate"])
def test_a_failed_upload_is_minus_one_and_keeps_the_log(folder, service, status, trust):
    write_log(folder)
    before = (folder / "telemetry.log").read_text()
    service.status = status
    assert run_daemon([folder], service, trust=trust)[0] == -1
    assert (folder / "telemetry.log").read_text() == before


def test_another_live_instance_is_one_and_leaves_everything(folder, service):
    write_log(folder)
    (folder / "telemetry.pid").write_text(str(os.getpid()))
    assert run_daemon([folder], service)[0] == 1
    assert (folder / "telemetry.pid").read_text() == str(os.getpid())
    assert service.requests == []
    assert len((folder / "telemetry.log").read_text().splitlines()) == RECORDS


@pytest.mark.parametrize("arguments", [[], ["one", "two"]], ids=["no argument", "two arguments"])
def test_an_argument_list_of_other_than_two_items_is_minus_one_at_once(folder, arguments):
    assert run_daemon(arguments)[0] == -1


def test_an_argument_list_of_other_kinds_is_refused_in_process(monkeypatch):
    monkeypatch.setattr(sys, "argv", ["python", 5])
    with pytest.raises(RuntimeError):
        velkor.start_telemetry_daemon()
    monkeypatch.setattr(sys, "argv", ["python"])
    assert velkor.start_telemetry_daemon() == -1
    assert velkor.start_telemetry_daemon.__doc__.startswith("start_telemetry_daemon() -> int")
