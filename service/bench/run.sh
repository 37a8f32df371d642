#!/usr/bin/env bash
# Load on loopback: requests per second, p50/p99 latency and the service's CPU time per request
# of GET tenant/me and of a key-set page of a 10000-record list, alone and while a background
# writer commits 200 records a second; received invoices: submissions, time to review, memory of a
# 35 MiB submission, and pages of lists and searches over 1 000 000 invoices, which fail the bench
# when one misses its goal; the two analytics calls over 100 000 documents; and what writing those
# JSON answers costs with the library's writer and with ours, as a share of a request.
# Usage: service/bench/run.sh <build dir of the service>
set -euo pipefail
build_dir="$(cd "$1" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
config="$here/../../config/local.json"
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)" >&2; exit 1; }

# A throw-away data folder, on tmpfs when there is one, so the disk's fsync time is not measured.
base=/tmp; [ -d /dev/shm ] && base=/dev/shm
data_dir="$(mktemp -d "$base/korvel-bench.XXXXXX")"
log="$data_dir/service.out"
"$build_dir/korvel-service" --config "$config" --port 0 --data-dir "$data_dir" >"$log" 2>/dev/null &
pid=$!
writer=""
trap 'kill $writer $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$data_dir"' EXIT
for _ in $(seq 100); do grep -q 'listening on' "$log" && break; sleep 0.1; done
origin="$(grep -o 'http://127.0.0.1:[0-9]*' "$log" | head -1)"

read -r token start_key < <(python3 "$here/seed.py" "$origin" "$config" 10000)

# CPU time (user + system, in clock ticks) the service has used so far.
service_ticks() {
    local stat
    stat="$(cat "/proc/$pid/stat")"
    awk '{ print $12 + $13 }' <<<"${stat##*) }"
}

# Latency figures are noisy on a shared machine; the service's CPU time per request is not, so it
# is printed beside them to judge a change by.
measure() {
    local name="$1" url="$2"
    local out before after
    before="$(service_ticks)"
    out="$(wrk -t2 -c16 -d10s --latency -H "Authorization: Bearer $token" "$url")"
    after="$(service_ticks)"
    local rps p50 p99 requests
    rps="$(awk '/Requests\/sec/ {print $2}' <<<"$out")"
    p50="$(awk '$1 == "50%" {print $2}' <<<"$out")"
    p99="$(awk '$1 == "99%" {print $2}' <<<"$out")"
    # wrk writes 850.00us, 9.50ms or 1.20s.
    p99_ms="$(awk -v t="$p99" 'BEGIN { n = t + 0; print (t ~ /us$/ ? n / 1000 : t ~ /ms$/ ? n : n * 1000) }')"
    errors="$(awk '/Non-2xx/ {print $NF}' <<<"$out")"
    requests="$(awk '/requests in/ {print $1}' <<<"$out")"
    cpu_us="$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v n="$requests" \
        'BEGIN { printf "%.0f", (n > 0 ? t / hz * 1e6 / n : 0) }')"
    printf '%-58s %10s req/s   p50 %8s   p99 %8s   CPU %s us/request\n' "$name" "$rps" "$p50" "$p99" \
        "$cpu_us"
}

# The writer's share of a request: the answer of `url` written by the library and by ours, against
# the CPU time a request of it took in the last measure (which used ours, so the request with the
# library's is that less ours plus the library's). Ours is timed on the parsed answer; a list page
# is written by its Writer straight from the records instead, without a json value in between.
json_share() {
    local name="$1" url="$2" file
    file="$data_dir/answer-$RANDOM.json"
    curl -sf -H "Authorization: Bearer $token" "$url" >"$file"
    read -r _ bytes library ours < <("$build_dir/bench/json/korvel-json-bench" "$file")
    awk -v name="$name" -v bytes="$bytes" -v lib="$library" -v ours="$ours" -v cpu="$cpu_us" 'BEGIN {
        request = cpu - ours + lib
        printf "JSON answer of %s, %d bytes: library %.1f us, ours %.1f us; the library'"'"'s is %.1f %% of a request (%.0f us)\n", name, bytes, lib, ours, 100 * lib / request, request
    }'
}

# A figure with a goal: its p99 at or under `goal` ms and every answer a success.
missed=0
within() {
    local goal="$1"
    shift
    measure "$@"
    if [ -n "$errors" ] || awk -v p="$p99_ms" -v g="$goal" 'BEGIN { exit !(p > g) }'; then
        echo "  MISSED: p99 ${p99_ms} ms against ${goal} ms${errors:+, $errors answers were not 2xx}"
        missed=1
    fi
}

both() {
    local while="$1"
    measure "GET tenant/me$while" "$origin/api/tenant/me"
    [ -z "$while" ] && json_share "GET tenant/me" "$origin/api/tenant/me"
    measure "GET business-units, page of 50 of 10000$while" \
        "$origin/api/business-units?limit=50&start_key=$start_key"
    [ -z "$while" ] && json_share "GET business-units, page of 50" \
        "$origin/api/business-units?limit=50&start_key=$start_key"
    return 0
}

echo "korvel-service on loopback, wrk 2 threads x 16 connections, 10 s each"
# Unmeasured: the first figure should not pay for the page cache and the token check warming up.
wrk -t2 -c16 -d2s -H "Authorization: Bearer $token" "$origin/api/tenant/me" >/dev/null
both ""
python3 "$here/writer.py" "$origin" "$token" 200 >"$data_dir/writer.out" &
writer=$!
both ", writer 200/s"
kill "$writer"
wait "$writer" || { echo "the background writer failed" >&2; exit 1; }
read -r written seconds <"$data_dir/writer.out"
writer=""
awk -v n="$written" -v s="$seconds" \
    'BEGIN { printf "background writer: %d records in %s s = %.0f records/s\n", n, s, n / s }'
echo "goals: tenant/me p99 <= 5 ms at >= 5000 req/s; page of 50 p99 <= 10 ms; both with the writer"

echo "received invoices"
python3 "$here/documents.py" submit "$origin" "$token" "$pid"
invoices=1000000
started=$SECONDS
unit="$(python3 "$here/documents.py" seed "$origin" "$token" "$data_dir" $invoices)"
echo "$invoices invoices seeded in $((SECONDS - started)) s"
lists="$origin/api/received-invoices?limit=30&sort_ascending=false"
# The key of a page far down the list: paging goes on from any record as quickly as from the top.
deep="5eed0007-a120-4000-8000-00000007a120"
within 10 "GET waiting-review ($invoices invoices, page of 30)" \
    "$origin/api/business-units/$unit/waiting-review?limit=30"
json_share "GET waiting-review, page of 30" "$origin/api/business-units/$unit/waiting-review?limit=30"
echo "our JSON writer stays while the library's share of a list answer's request is over 10 %"
within 10 "GET waiting-review, a page from the middle" \
    "$origin/api/business-units/$unit/waiting-review?limit=30&start_key=$deep"
within 10 "GET received-invoices history (page of 30)" "$lists&business_unit_id=$unit"
within 10 "GET received-invoices history, a page from the middle" \
    "$lists&business_unit_id=$unit&start_key=$deep"
within 10 "GET received-invoices history by status" "$lists&status=REJECTED"
within 50 "GET received-invoices by supplier name (1,000 of them)" \
    "$lists&supplier_name=Dobavitelj%20417%20d"
within 50 "GET received-invoices by file name (111,111 of them)" "$lists&file_name=seeded-99"
within 50 "GET received-invoices by document number (one)" "$lists&document_id_number=S-654321"
within 50 "GET received-invoices by a number that is not there" "$lists&document_id_number=S-x7"
within 50 "GET received-invoices by one character" "$lists&file_name=7"
within 50 "GET received-invoices by two characters found nowhere" "$lists&supplier_name=qx"
within 50 "GET received-invoices by wildcards, taken literally" "$lists&file_name=%25_*%22"
echo "goals: lists p99 <= 10 ms, searches p99 <= 50 ms, with $invoices invoices in the tenant"

python3 "$here/analytics.py" "$origin" "$token" "$data_dir" 100000
exit $missed
