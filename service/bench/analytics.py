"""Time of the two analytics calls over a tenant with many documents.

  analytics.py <origin> <token> <data dir> <count>

Adds <count> received documents (1 to 5 pages, three units, spread over the last 14 months) to the
token's tenant, then asks each call 50 times and prints the median and the slowest answer.
"""
import http.client
import json
import random
import sqlite3
import statistics
import sys
import time
import uuid
from datetime import date, timedelta
from urllib.parse import urlparse

DAY_MS = 86_400_000


def call(connection, token, path):
    connection.request("GET", path, headers={"Authorization": "Bearer " + token})
    answer = connection.getresponse()
    body = answer.read()
    if answer.status != 200:
        sys.exit(f"GET {path} answered {answer.status}: {body[:200]!r}")
    return json.loads(body)


def seed(connection, token, data_dir, count):
    tenant = call(connection, token, "/api/tenant/me")["aggregate_id"]
    units = [unit["aggregate_id"] for unit in call(connection, token, "/api/business-units")["results"]][:3]
    now_ms = int(time.time() * 1000)
    first_ms = now_ms - 14 * 30 * DAY_MS
    random.seed(7)
    db = sqlite3.connect(f"{data_dir}/korvel.sqlite", timeout=60)
    with db:
        db.executemany(
            "INSERT INTO document_usage (tenant_id, business_unit_id, document_id, received_at, pages)"
            " VALUES (?, ?, ?, ?, ?)",
            ((tenant, units[i % len(units)], str(uuid.uuid4()), random.randrange(first_ms, now_ms), random.randint(1, 5))
             for i in range(count)))
    return units[0]


def measure(connection, token, name, path, rounds=50):
    call(connection, token, path)  # warm the statement cache
    times = []
    for _ in range(rounds):
        started = time.perf_counter()
        call(connection, token, path)
        times.append((time.perf_counter() - started) * 1000)
    print(f"{name:56} median {statistics.median(times):7.1f} ms   slowest {max(times):7.1f} ms")


def main(origin, token, data_dir, count):
    url = urlparse(origin)
    connection = http.client.HTTPConnection(url.hostname, url.port, timeout=120)
    unit = seed(connection, token, data_dir, count)
    # The seeding outlasts the service's keep-alive: measure on a fresh connection.
    connection = http.client.HTTPConnection(url.hostname, url.port, timeout=120)
    today = date.today()
    month_start = today.replace(day=1)
    print(f"analytics over {count} documents of one tenant")
    measure(connection, token, "GET analytics/daily-usage (current month)",
            f"/api/analytics/daily-usage?date_from={month_start}&date_to={today}")
    measure(connection, token, "GET analytics/daily-usage (366 days, one unit)",
            f"/api/analytics/daily-usage?date_from={today - timedelta(days=365)}&date_to={today}&business_unit_id={unit}")
    measure(connection, token, "GET analytics/trends (12 months)", "/api/analytics/trends?months=12")
    print("goal: each call <= 50 ms")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]))
