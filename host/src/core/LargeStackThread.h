#pragma once

#include <cstddef>
#include <functional>

namespace korvel {

/// Runs `work` on a thread of its own with a stack of `stackBytes` and waits for it.
/// Answers false when that thread could not be created.
bool runOnLargeStack(std::size_t stackBytes, const std::function<void()>& work);

} // namespace korvel
