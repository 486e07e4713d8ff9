#!/usr/bin/python3
"""An independent SOAP client (zeep, from Debian) against quendal-device through its WSDL.

Usage: interop_zeep.py PATH-TO-quendal-device

Starts the device on a port the system assigns, loads the WSDL from it, calls Write and Read
and checks that the bytes come back, checks that a refused request arrives as a SOAP fault,
and stops the device with SIGTERM (exit code 0). Nothing is fetched from anywhere else.
Exit code 77 (skipped) when zeep is missing outside CI; in CI that is a failure.
"""
import os
import select
import signal
import subprocess
import sys

SKIPPED = 77

try:
    import requests
    import zeep
    import zeep.exceptions
    import zeep.transports
except ImportError as error:
    print(f"interop_zeep: python3-zeep is not installed ({error})", file=sys.stderr)
    sys.exit(1 if os.environ.get("CI") == "true" else SKIPPED)


class LoopbackOnlyTransport(zeep.transports.Transport):
    """Loads documents from the device only: a WSDL that pointed anywhere else fails here."""

    def __init__(self, base_url, **kwargs):
        session = requests.Session()
        session.trust_env = False  # no proxy from the environment for loopback
        super().__init__(session=session, timeout=10, operation_timeout=10, **kwargs)
        self.base_url = base_url

    def load(self, url):
        if not url.startswith(self.base_url):
            raise AssertionError(f"the WSDL made zeep fetch {url}")
        return super().load(url)


def start_device(binary):
    device = subprocess.Popen([binary, "--listen", "127.0.0.1:0", "--ports", "801,811"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    ready, _, _ = select.select([device.stdout], [], [], 10)
    line = device.stdout.readline().decode() if ready else ""
    if not line.startswith("listening on http://127.0.0.1:"):
        device.kill()
        raise SystemExit(f"interop_zeep: quendal-device did not start: {line!r} {device.stderr.read().decode()}")
    return device, line.split(" ", 2)[2].strip()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def run(url):
    client = zeep.Client(url + "?wsdl", transport=LoopbackOnlyTransport(url.rsplit("/", 1)[0]))
    service = client.service
    payload = b"Gr\xfc\xdfe\x00\x01\xff" + bytes(range(40))

    check(service.Write(netId="127.0.0.1.1.1", nPort=801, indexGroup=16416, indexOffset=3, pData=payload) is None,
          "Write answered with a value")
    read = service.Read(netId="127.0.0.1.1.1", nPort=801, indexGroup=16416, indexOffset=3, cbLen=len(payload))
    check(read == payload, f"Read gave {read!r}, expected {payload!r}")
    # Memory around the write is untouched, and another port has its own.
    check(service.Read(netId="127.0.0.1.1.1", nPort=801, indexGroup=16416, indexOffset=0, cbLen=3) == b"\0\0\0",
          "bytes before the write changed")
    check(service.Read(netId="127.0.0.1.1.1", nPort=811, indexGroup=16416, indexOffset=3, cbLen=4) == b"\0" * 4,
          "port 811 shares memory with port 801")

    try:
        service.Read(netId="127.0.0.1.1.1", nPort=802, indexGroup=16416, indexOffset=0, cbLen=1)
        raise AssertionError("a Read at port 802 did not fault")
    except zeep.exceptions.Fault as fault:
        check(fault.message == "unknown port 802", f"fault message {fault.message!r}")
        check(fault.code.endswith("Client"), f"fault code {fault.code!r}")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    device, url = start_device(sys.argv[1])
    try:
        run(url)
    finally:
        device.send_signal(signal.SIGTERM)
        try:
            code = device.wait(timeout=10)
        except subprocess.TimeoutExpired:
            device.kill()
            code = "none (killed after 10 s)"
        log = device.stderr.read().decode()
    if code != 0:
        print(f"interop_zeep: quendal-device ended with exit code {code}\n{log}", file=sys.stderr)
        return 1
    print(f"interop_zeep: Write and Read through the WSDL with zeep {zeep.__version__}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
