#!/usr/bin/python3
"""Plays the visualisation application in the live-link tests.

Reads one command per line on standard input and answers each with one JSON
line on standard output. Only loopback addresses are ever contacted.

  connect PORT TIMEOUT [MAX_QUEUE]  open the main WebSocket connection, retrying until TIMEOUT
  recv TIMEOUT                      next message of the main connection
  recvtimes N TIMEOUT               the next N messages with their arrival times in seconds
  send TEXT                         send the rest of the line as a text frame
  reply TIMEOUT TEXT                wait for the next message, then send TEXT as a text frame
                                    (answers a request while its sender blocks); reports the message
  sendbin TEXT                      send the rest of the line as a binary frame
  sendsize N KEY                    send a text frame of exactly N bytes: {"key":KEY,"pad":"xxx..."}
  sendnested DEPTH                  send DEPTH nested JSON arrays
  close                             close the main connection with a close frame
  wait_closed TIMEOUT               wait until the server ends the main connection
  second PORT TIMEOUT               open another connection and report how it ends
  http PORT METHOD PATH [HOST]      one HTTP request (to 127.0.0.1 or ::1); status, headers, body length
  probe PORT                        whether a TCP connection to PORT is accepted
  hold PORT                         open a TCP connection that sends nothing and keep it
  held_closed TIMEOUT               whether the server has closed the held connection
  quit
"""

import asyncio
import http.client
import json
import socket
import sys

import websockets

HOST = "127.0.0.1"


def say(**answer):
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()


def closed_answer(exc):
    rcvd = getattr(exc, "rcvd", None)
    return dict(closed=True, code=exc.code,
                rcvd=None if rcvd is None else rcvd.code)


async def open_connection(port, timeout, max_queue=None):
    loop = asyncio.get_running_loop()
    deadline = loop.time() + timeout
    while True:
        try:
            return await websockets.connect(
                f"ws://{HOST}:{port}/", compression="deflate", max_size=None,
                max_queue=max_queue, open_timeout=max(0.1, deadline - loop.time()),
                ping_interval=None)
        except (OSError, asyncio.TimeoutError, websockets.exceptions.InvalidHandshake):
            if loop.time() >= deadline:
                raise
            await asyncio.sleep(0.05)


def http_request(port, method, path, host=HOST):
    if host not in ("127.0.0.1", "::1"):
        raise ValueError("loopback only")
    conn = http.client.HTTPConnection(host, port, timeout=5)
    try:
        conn.request(method, path)
        response = conn.getresponse()
        body = response.read()
        return dict(status=response.status,
                    headers={k.lower(): v for k, v in response.getheaders()},
                    body_length=len(body))
    finally:
        conn.close()


def probe(port):
    try:
        with socket.create_connection((HOST, port), timeout=2):
            return True
    except OSError:
        return False


async def main():
    loop = asyncio.get_running_loop()
    main_ws = None
    held = None
    while True:
        line = await loop.run_in_executor(None, sys.stdin.readline)
        if not line:
            break
        line = line.rstrip("\n")
        command, _, rest = line.partition(" ")
        try:
            if command == "quit":
                break
            if command == "connect":
                args = rest.split()
                max_queue = int(args[2]) if len(args) > 2 else None
                main_ws = await open_connection(int(args[0]), float(args[1]), max_queue)
                say(ok=True, extensions=[type(e).__name__ for e in main_ws.extensions])
            elif command == "recv":
                try:
                    message = await asyncio.wait_for(main_ws.recv(), float(rest))
                    say(message=message if isinstance(message, str) else message.decode("latin-1"),
                        text=isinstance(message, str))
                except asyncio.TimeoutError:
                    say(timeout=True)
                except websockets.exceptions.ConnectionClosed as exc:
                    say(**closed_answer(exc))
            elif command == "recvtimes":
                count, timeout = rest.split()
                messages, times = [], []
                try:
                    for _ in range(int(count)):
                        messages.append(await asyncio.wait_for(main_ws.recv(), float(timeout)))
                        times.append(loop.time())
                    say(messages=messages, times=times)
                except (asyncio.TimeoutError, websockets.exceptions.ConnectionClosed):
                    say(messages=messages, times=times, incomplete=True)
            elif command == "reply":
                timeout, _, text = rest.partition(" ")
                try:
                    message = await asyncio.wait_for(main_ws.recv(), float(timeout))
                    await main_ws.send(text)
                    say(message=message)
                except asyncio.TimeoutError:
                    say(timeout=True)
            elif command == "send":
                await main_ws.send(rest)
                say(ok=True)
            elif command == "sendbin":
                await main_ws.send(rest.encode("utf-8"))
                say(ok=True)
            elif command == "sendsize":
                size, key = rest.split()
                head = '{"key":"%s","pad":"' % key
                pad = int(size) - len(head) - 2
                await main_ws.send(head + "x" * pad + '"}')
                say(ok=True)
            elif command == "sendnested":
                depth = int(rest)
                await main_ws.send("[" * depth + "]" * depth)
                say(ok=True)
            elif command == "close":
                await asyncio.wait_for(main_ws.close(), 5)
                say(ok=True, code=main_ws.close_code)
            elif command == "wait_closed":
                try:
                    await asyncio.wait_for(main_ws.wait_closed(), float(rest))
                    exc = websockets.exceptions.ConnectionClosed(main_ws.close_rcvd, main_ws.close_sent)
                    say(**closed_answer(exc))
                except asyncio.TimeoutError:
                    say(timeout=True)
            elif command == "second":
                port, timeout = rest.split()
                ws = await open_connection(int(port), float(timeout))
                try:
                    await asyncio.wait_for(ws.recv(), float(timeout))
                    say(closed=False)
                except websockets.exceptions.ConnectionClosed as exc:
                    say(**closed_answer(exc))
                except asyncio.TimeoutError:
                    say(timeout=True)
                finally:
                    await ws.close()
            elif command == "http":
                port, method, path, *host = rest.split()
                say(**await loop.run_in_executor(None, http_request, int(port), method, path, *host))
            elif command == "hold":
                held = socket.create_connection((HOST, int(rest)), timeout=2)
                say(ok=True)
            elif command == "held_closed":
                held.settimeout(float(rest))
                try:
                    say(closed=held.recv(1) == b"")
                except ConnectionResetError:
                    say(closed=True)
                except socket.timeout:
                    say(closed=False)
            elif command == "probe":
                say(accepting=await loop.run_in_executor(None, probe, int(rest)))
            else:
                say(error="unknown command " + command)
        except Exception as exc:  # reported to the test, which decides
            say(error=type(exc).__name__ + ": " + str(exc))
    if main_ws is not None:
        await main_ws.close()


asyncio.run(main())
