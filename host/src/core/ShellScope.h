#pragma once

#include <QString>

namespace korvel {

/// The addresses that may be handed to the system's default handler.
class ShellScope {
public:
    /// mailto:, tel:, http:// or https:// followed by a word character and at least one more
    /// character; everything else (file:, javascript:, custom schemes...) is refused.
    static bool allows(const QString& address);
};

} // namespace korvel
