#pragma once

namespace korvel::extraction {

// Shuts the calling process (every thread of it, and whatever it starts) off from the network
// and from changing any file: creating a socket, opening a file for writing or creating one,
// and removing, renaming, linking or changing the mode of a path fail with EACCES. What is
// already open stays usable, so a worker still answers on its socket and logs to stderr.
// Throws std::runtime_error when the kernel refuses the filter.
void enter_sandbox();

} // namespace korvel::extraction
