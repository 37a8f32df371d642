#pragma once

#include <QString>

namespace korvel {

/// The addresses that may be handed to the system's default handler.
class ShellScope {
public:
    /// Longer addresses are refused: the system's handlers are not made for them.
    static constexpr int kMaxAddressLength = 2048;

    /// mailto:, http:// or https:// followed by a word character and at least one more
    /// character; tel: followed by a number of digits, blanks and hyphens with an optional
    /// leading "+"; everything else (file:, javascript:, custom schemes...) is refused.
    static bool allows(const QString& address);
};

} // namespace korvel
