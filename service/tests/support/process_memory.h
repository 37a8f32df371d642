#pragma once

// What this test process holds in memory, from /proc/self/status, for the tests that bound how
// much a hostile input may make the service grow.
namespace korvel::testing {

// Resident memory now (VmRSS), in KiB; -1 where the system does not say.
long resident_kib();
// The most resident memory so far (VmHWM), in KiB; -1 where the system does not say.
long peak_resident_kib();

} // namespace korvel::testing
