#pragma once

namespace korvel {

/// The whole life of the host process; answers its exit code.
int runHost(int argc, char** argv);

} // namespace korvel
