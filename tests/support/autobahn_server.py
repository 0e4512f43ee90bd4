"""A point-of-sale server for the link's tests on Autobahn|Python, a WebSocket library that no one
here wrote, which sends every message in fragments of at most 4,096 bytes (autoFragmentSize), so
that a fragment may end inside a UTF-8 character, as the standard allows.

On a free port of 127.0.0.1 it prints "port N", then for each connection: calls "ping" on the
client, sends it a WebSocket ping, and pushes the notification "menu" with a long text of
characters of two to four bytes; it answers "echo" with its parameters. It prints what the client
sent back ("reply ..." for a reply, "pong ..." for a pong) and, for every message it sent, how many
of its fragments ended inside a character ("cuts N"). It stops when its standard input closes.

    /usr/bin/python3 autobahn_server.py
"""

import asyncio
import json
import sys

from autobahn.asyncio.websocket import WebSocketServerFactory, WebSocketServerProtocol

FRAGMENT = 4096
# The same text as the test expects.
MENU = "Caffè, Tiramisù, € 3,50, Spaghetti 🍝; " * 700


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class PosProtocol(WebSocketServerProtocol):
    def send_text(self, message):
        payload = json.dumps(message, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
        # A fragment ends inside a character where the next byte continues one.
        cuts = sum(1 for at in range(FRAGMENT, len(payload), FRAGMENT) if payload[at] & 0xC0 == 0x80)
        say("cuts %d" % cuts)
        self.sendMessage(payload, isBinary=False)

    def onOpen(self):
        self.send_text({"jsonrpc": "2.0", "method": "ping", "params": {"c": 1}, "id": 1})
        self.sendPing("è vivo?".encode("utf-8"))
        self.send_text({"jsonrpc": "2.0", "method": "menu", "params": {"testo": MENU}})

    def onPong(self, payload):
        say("pong " + payload.decode("utf-8"))

    def onMessage(self, payload, isBinary):
        message = json.loads(payload.decode("utf-8"))
        if "method" in message:
            if message["method"] == "echo":
                self.send_text({"jsonrpc": "2.0", "result": message.get("params"), "id": message["id"]})
            return
        say("reply " + json.dumps(message, ensure_ascii=False, separators=(",", ":")))


async def main():
    factory = WebSocketServerFactory()
    factory.protocol = PosProtocol
    factory.setProtocolOptions(autoFragmentSize=FRAGMENT)
    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, "127.0.0.1", 0)
    say("port %d" % server.sockets[0].getsockname()[1])
    # Until the test closes our standard input.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
