"""Received-invoice figures of the local service.

  documents.py submit <origin> <token> <pid>    memory of a 35 MiB submission, submissions per
                                                second and time to WAITING_REVIEW of 1-page PDFs
  documents.py seed <origin> <token> <data dir> <count>
                                                adds <count> invoices to the demo unit's tenant
                                                and prints that unit's id
"""
import base64
import http.client
import json
import sqlite3
import sys
import time
import uuid
from urllib.parse import urlparse


def connect(origin):
    url = urlparse(origin)
    return http.client.HTTPConnection(url.hostname, url.port, timeout=120)


def call(connection, token, method, path, body=None):
    headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
    connection.request(method, path, json.dumps(body).encode() if body is not None else None, headers)
    answer = connection.getresponse()
    return answer.status, json.loads(answer.read() or b"null")


def demo_unit(connection, token):
    _, units = call(connection, token, "GET", "/api/business-units")
    return next(u["aggregate_id"] for u in units["results"] if "e-SLOG" in u["name"])


def waiting(connection, token, unit):
    _, page = call(connection, token, "GET", f"/api/business-units/{unit}/waiting-review?limit=1000")
    return page["results"]


def one_page_pdf(origin, connection, token, unit):
    # A demo document: a real PDF drawn by the service at its first start.
    for _ in range(600):
        documents = waiting(connection, token, unit)
        if documents:
            break
        time.sleep(0.1)
    _, record = call(connection, token, "GET", f"/api/received-invoices/{documents[0]['aggregate_id']}")
    fetcher = connect(origin)
    fetcher.request("GET", record["file"][len(origin):])
    return fetcher.getresponse().read()


def memory_kib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith(field + ":"))


def submit(origin, token, pid):
    connection = connect(origin)
    unit = demo_unit(connection, token)
    pdf = one_page_pdf(origin, connection, token, unit)

    # A PDF may end in comments; padding one makes a real 35 MiB document.
    big = pdf + b"\n%" + b"k" * (35 * 1024 * 1024 - len(pdf) - 3) + b"\n"
    body = {"base64file": base64.b64encode(big).decode(), "file_name": "big.pdf", "business_unit_id": unit}
    before = memory_kib(pid, "VmRSS")
    status, _ = call(connection, token, "POST", "/api/v1/process-invoice", body)
    peak = memory_kib(pid, "VmHWM")
    del body
    print(f"{'memory peak over the idle service, 35 MiB submission':56} {(peak - before) / 1024:8.1f} MiB"
          f"   {(peak - before) * 1024 / len(big):5.2f} x the file (status {status})")

    count = 40
    submitted = {}
    started = time.monotonic()
    for i in range(count):
        varied = pdf + f"\n%{i}\n".encode()  # distinct bytes, same document
        body = {"base64file": base64.b64encode(varied).decode(), "file_name": f"bench-{i}.pdf", "business_unit_id": unit}
        status, answer = call(connection, token, "POST", "/api/v1/process-invoice", body)
        if status != 201:
            sys.exit(f"submission failed with {status}: {answer}")
        submitted[answer["aggregate_id"]] = time.monotonic()
    elapsed = time.monotonic() - started
    print(f"{'submissions of a 1-page PDF, one after another':56} {count / elapsed:8.1f} per s"
          f"   {elapsed / count * 1000:6.1f} ms each")

    reached = {}
    while len(reached) < count and time.monotonic() - started < 600:
        now = time.monotonic()
        for invoice in waiting(connection, token, unit):
            if invoice["aggregate_id"] in submitted and invoice["aggregate_id"] not in reached:
                reached[invoice["aggregate_id"]] = now - submitted[invoice["aggregate_id"]]
        time.sleep(0.05)
    times = sorted(reached.values())
    print(f"{'time from submission to WAITING_REVIEW (40 queued)':56} median {times[len(times) // 2]:6.2f} s"
          f"   max {times[-1]:6.2f} s   first {times[0]:5.2f} s")


def seed(origin, token, data_dir, count):
    connection = connect(origin)
    unit = demo_unit(connection, token)
    # Copies of a demo document the service has read, so each names a real file.
    for _ in range(600):
        read = waiting(connection, token, unit)
        if read:
            break
        time.sleep(0.1)
    else:
        sys.exit("the service read no demo document within 60 s")
    db = sqlite3.connect(f"{data_dir}/korvel.sqlite", timeout=60)
    # Generated inside SQLite, a million rows take seconds; the search index is filled by the
    # service's own triggers. The copies are list rows: they carry no extraction result, which
    # lists never read. Statuses take turns, 1,000 suppliers take turns, a minute apart each.
    with db:
        db.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
            " INSERT INTO received_invoices (aggregate_id, tenant_id, business_unit_id, status,"
            " original_file_name, original_key, original_media_type, file_key, source, document_type_name,"
            " recognition_type, supplier_name, supplier_vat_id, invoice_number, created_at, updated_at)"
            " SELECT printf('5eed%04x-%04x-4000-8000-%012x', i >> 16 & 65535, i & 65535, i), t.tenant_id,"
            " t.business_unit_id, CASE i % 4 WHEN 0 THEN 'WAITING_REVIEW' WHEN 1 THEN 'CONFIRMED'"
            " WHEN 2 THEN 'EXPORTED' ELSE 'REJECTED' END, 'seeded-' || i || '.pdf', t.original_key,"
            " t.original_media_type, t.file_key, t.source, t.document_type_name, t.recognition_type,"
            " 'Dobavitelj ' || (i % 1000) || ' d.o.o.', 'SI' || (10000000 + i % 1000), 'S-' || i,"
            " strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' minutes'),"
            " strftime('%Y-%m-%dT%H:%M:%fZ', '2020-01-01', '+' || i || ' minutes')"
            " FROM n, (SELECT * FROM received_invoices WHERE aggregate_id = ?) t",
            (count, read[0]["aggregate_id"]))
    # As a database that has been in use for a while: its log copied back into the file.
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    print(unit)


if __name__ == "__main__":
    if sys.argv[1] == "submit":
        submit(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    else:
        seed(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
