#include "ShellScope.h"

#include <QRegularExpression>

namespace korvel {

bool ShellScope::allows(const QString& address) {
    if (address.size() > kMaxAddressLength) {
        return false;
    }
    // Telephone numbers are written the way people print them (+386 1 600 00 00), so they get
    // a pattern of their own instead of the word-character rule of the other schemes.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^((mailto:\w+.+)|(tel:\+?[0-9][0-9 -]*)|(https?://\w+.+))\z)"),
        QRegularExpression::UseUnicodePropertiesOption |
            QRegularExpression::DotMatchesEverythingOption);
    return pattern.match(address).hasMatch();
}

} // namespace korvel
