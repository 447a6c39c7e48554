#!/usr/bin/python3
"""The reference client of bench/smtp.sh: Python's smtplib sending the same notification
COUNT times, one connection each, printing the messages per second."""

import argparse
import socket
import ssl
import smtplib
import time
from email.headerregistry import Address
from email.message import EmailMessage

BODY = ("Здравствуйте, Анна!\n"
        "Напоминаем, что 15.03.2026 в 10:00 вас ждёт мастер Светлана.\n"
        "Телефон салона: +7 900 000-00-00.\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--ca-file", help="TLS from the first byte, trusting this CA too")
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--warm-up", type=int, default=5)
    args = parser.parse_args()
    context = None
    if args.ca_file:  # the same trust as Vistemar's: the system's CA store plus the file
        context = ssl.create_default_context()
        context.load_verify_locations(cafile=args.ca_file)
    helo = socket.gethostname()

    def send_one():
        msg = EmailMessage()
        msg["From"] = Address("Салон «Вистемар»", addr_spec="salon@example.test")
        msg["To"] = "anna@example.test"
        msg["Subject"] = "Напоминание о записи на 15.03.2026 10:00"
        msg["X-mailer"] = "Vistemar"
        msg.set_content(BODY, cte="8bit")
        if context:
            client = smtplib.SMTP_SSL(args.host, args.port, local_hostname=helo, context=context)
        else:
            client = smtplib.SMTP(args.host, args.port, local_hostname=helo)
        try:
            client.send_message(msg)
        finally:
            client.quit()

    for _ in range(args.warm_up):
        send_one()
    start = time.perf_counter()
    for _ in range(args.count):
        send_one()
    print(f"{args.count / (time.perf_counter() - start):.1f}")


if __name__ == "__main__":
    main()
