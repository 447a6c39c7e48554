#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) for the mail tests and the benchmark.

It plays one kind of server, chosen with --mode, and records what it receives, one JSON
object per line, in the file given with --record:

  {"session": 1, "event": "connect"}
  {"session": 1, "command": "MAIL FROM:<a@b> SIZE=812"}    (AUTH keeps its mechanism only)
  {"session": 1, "auth": "PLAIN", "ok": true}
  {"session": 1, "message": {...}}                           (accepted message, decoded)

It prints "READY <port>" once it listens and stops when its standard input closes.
Run it with Debian's /usr/bin/python3, which has python3-aiosmtpd.
"""

import argparse
import asyncio
import base64
import email
import email.policy
import hmac
import json
import logging
import secrets
import ssl
import sys
import threading
import warnings

from aiosmtpd.smtp import MISSING, SMTP, AuthResult

MODES = {
    "accept": "a normal server",
    "refuse-greeting": "greets with 554 and closes the connection",
    "refuse-ehlo": "refuses EHLO, accepts HELO",
    "refuse-helo": "refuses EHLO and HELO",
    "refuse-mail": "refuses MAIL FROM",
    "refuse-rcpt": "refuses RCPT TO",
    "refuse-some-rcpt": "refuses RCPT TO for addresses that begin with 'refused'",
    "refuse-data": "refuses the DATA command",
    "reject-message": "takes the message after DATA, then refuses it",
    "silent": "accepts connections and never says a word (not even TLS)",
    "slow": "a normal server that takes a second to accept each message",
    "defer-rcpt": "answers RCPT TO with 451 (try again later)",
    "silent-after-data": "takes the whole message and never answers it",
}
MECHANISMS = ("CRAM-MD5", "LOGIN", "PLAIN")


class Recorder:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None
        self.sessions = 0

    def new_session(self):
        self.sessions += 1
        return self.sessions

    def write(self, session, **fields):
        if self.file:
            self.file.write(json.dumps(dict(session=session, **fields), ensure_ascii=False) + "\n")
            self.file.flush()


def describe_message(envelope):
    data = envelope.original_content
    msg = email.message_from_bytes(data, policy=email.policy.default)
    sender = msg["From"].addresses[0] if msg["From"] and msg["From"].addresses else None
    recipients = msg["To"].addresses if msg["To"] else ()
    return {
        "mail_from": envelope.mail_from,
        "mail_options": envelope.mail_options,
        "rcpt_tos": envelope.rcpt_tos,
        "data": base64.b64encode(data).decode("ascii"),
        "header_names": list(msg.keys()),
        "from_name": sender.display_name if sender else None,
        "from_address": sender.addr_spec if sender else None,
        "to": [a.addr_spec for a in recipients],
        "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
        "x_mailer": str(msg["X-mailer"]) if msg["X-mailer"] is not None else None,
        "content_type": msg.get_content_type(),
        "charset": msg.get_content_charset(),
        "transfer_encoding": str(msg["Content-Transfer-Encoding"]),
        "description": str(msg["Content-Description"]),
        "disposition": str(msg["Content-Disposition"]),
        "date_ok": msg["Date"] is not None and msg["Date"].datetime is not None,
        "message_id": str(msg["Message-ID"]) if msg["Message-ID"] is not None else None,
        "defects": [type(d).__name__ for d in msg.defects],
    }


class Handler:
    def __init__(self, args, recorder):
        self.mode = args.mode
        self.recorder = recorder
        self.user = self.password = None
        if args.auth is not None:
            user, _, password = args.auth.partition(":")
            self.user, self.password = user.encode(), password.encode()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        if self.mode in ("refuse-ehlo", "refuse-helo"):
            return ["502 5.5.1 EHLO not accepted here"]
        session.host_name = hostname
        if self.user is None:
            responses = [r for r in responses if not r[4:].upper().startswith("AUTH")]
        return responses

    async def handle_HELO(self, server, session, envelope, hostname):
        if self.mode == "refuse-helo":
            return "502 5.5.1 HELO not accepted here"
        session.host_name = hostname
        return "250 " + server.hostname

    async def handle_MAIL(self, server, session, envelope, address, options):
        if self.mode == "refuse-mail":
            return "550 5.7.1 Sender not accepted"
        envelope.mail_from = address
        envelope.mail_options.extend(options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, options):
        if self.mode == "defer-rcpt":
            return "451 4.3.0 Try again later"
        if self.mode == "refuse-rcpt" or (
                self.mode == "refuse-some-rcpt" and address.lower().startswith("refused")):
            return "550 5.1.1 No such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "reject-message":
            return "554 5.6.0 Message refused"
        if self.mode == "slow":
            await asyncio.sleep(1.0)
        if self.mode == "silent-after-data":
            self.recorder.write(server.session_id, message=describe_message(envelope))
            await asyncio.Event().wait()
        self.recorder.write(server.session_id, message=describe_message(envelope))
        return "250 OK queued"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == self.user and auth_data.password == self.password
        self.recorder.write(server.session_id, auth=mechanism, ok=ok)
        return AuthResult(success=ok, handled=False)

    async def auth_CRAM__MD5(self, server, args):
        challenge = f"<{secrets.token_hex(8)}@smtp.test>".encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        login, _, digest = response.partition(b" ")
        expected = hmac.new(self.password or b"", challenge, "md5").hexdigest().encode()
        ok = login == self.user and hmac.compare_digest(digest, expected)
        self.recorder.write(server.session_id, auth="CRAM-MD5", ok=ok)
        return AuthResult(success=ok, handled=False)


class RecordingSMTP(SMTP):
    def __init__(self, handler, recorder, mode, **kwargs):
        super().__init__(handler, **kwargs)
        self.recorder = recorder
        self.mode = mode
        # The factory makes a protocol for each accepted connection, before any TLS
        # handshake, so a connection whose handshake fails is recorded too.
        self.session_id = recorder.new_session()
        recorder.write(self.session_id, event="connect")
        for name, method in list(self._smtp_methods.items()):
            self._smtp_methods[name] = self._recorded(name, method)

    def _recorded(self, name, method):
        async def call(arg):
            shown = arg
            if name == "AUTH" and arg:
                shown = arg.split()[0]
            self.recorder.write(self.session_id, command=name if shown is None else f"{name} {shown}")
            await method(arg)
        return call

    async def _handle_client(self):
        if self.mode == "refuse-greeting":
            await self.push("554 5.3.2 No SMTP service here")
            self.transport.close()
            return
        await super()._handle_client()

    async def smtp_DATA(self, arg):
        if self.mode == "refuse-data":
            return await self.push("554 5.5.1 DATA not accepted")
        return await super().smtp_DATA(arg)


class Silent(asyncio.Protocol):
    def __init__(self, recorder):
        self.recorder = recorder

    def connection_made(self, transport):
        self.transport = transport
        self.recorder.write(self.recorder.new_session(), event="connect")


async def serve(args):
    loop = asyncio.get_running_loop()
    recorder = Recorder(args.record)
    handler = Handler(args, recorder)
    if args.mode == "silent":
        factory = lambda: Silent(recorder)
        tls = None
    else:
        offered = set(args.mechanisms.split()) if args.mechanisms else set(MECHANISMS)
        options = dict(
            hostname="smtp.test",
            ident="Vistemar test server",
            data_size_limit=args.size_limit,
            auth_required=args.auth is not None,
            auth_require_tls=False,
            auth_exclude_mechanism=[m for m in MECHANISMS if m not in offered],
            authenticator=handler.authenticate,
        )
        factory = lambda: RecordingSMTP(handler, recorder, args.mode, loop=loop, **options)
        tls = None
        if args.tls_cert:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(args.tls_cert, args.tls_key)
            if args.starttls:
                options["tls_context"] = context
            else:
                tls = context
    server = await loop.create_server(factory, args.host, args.port, ssl=tls, reuse_address=True)
    port = server.sockets[0].getsockname()[1]
    print(f"READY {port}", flush=True)

    stop = asyncio.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), loop.call_soon_threadsafe(stop.set)),
                     daemon=True).start()
    await stop.wait()
    server.close()


def main():
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--mode", choices=sorted(MODES), default="accept")
    parser.add_argument("--record", help="file the received commands and messages are appended to")
    parser.add_argument("--tls-cert", help="serve TLS from the first byte with this certificate")
    parser.add_argument("--starttls", action="store_true",
                        help="with --tls-cert: plain, offering STARTTLS with the certificate")
    parser.add_argument("--tls-key")
    parser.add_argument("--auth", metavar="USER:PASSWORD", help="require AUTH with these credentials")
    parser.add_argument("--mechanisms", help="AUTH mechanisms to offer (default: all of " + " ".join(MECHANISMS) + ")")
    parser.add_argument("--size-limit", type=int, default=33554432, help="announced SIZE")
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
