#include "ShellScope.h"

#include <QRegularExpression>

namespace korvel {

bool ShellScope::allows(const QString& address) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(address).hasMatch();
}

} // namespace korvel
