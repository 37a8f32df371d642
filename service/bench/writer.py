"""Commits business units through the API at a steady rate until stopped; then prints how many it
committed and over how many seconds. Usage: writer.py ORIGIN TOKEN RATE"""
import http.client
import json
import signal
import sys
import time
from urllib.parse import urlparse

origin, token, rate = sys.argv[1], sys.argv[2], float(sys.argv[3])
url = urlparse(origin)
connection = http.client.HTTPConnection(url.hostname, url.port)
headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
running = True


def stop(*_):
    global running
    running = False


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)
start = time.monotonic()
committed = 0
while running:
    connection.request("POST", "/api/business-units",
                       json.dumps({"name": f"Written {committed}", "integration_type": "ESLOG"}).encode(), headers)
    answer = connection.getresponse()
    answer.read()
    if answer.status != 201:
        sys.exit(f"a background write failed with {answer.status}")
    committed += 1
    # Paced against the start, so a slow answer is caught up rather than lowering the rate.
    delay = start + committed / rate - time.monotonic()
    if delay > 0:
        time.sleep(delay)
print(committed, round(time.monotonic() - start, 1))
