/*
 * Converts the stored encryption choice to and from text, settles what an unset choice means for a
 * port, and judges whether a server name from the settings names this computer. SmtpTlsText and
 * SmtpTlsFromText round-trip None, Ssl and StartTls, while ByPort and any unknown text both map to
 * the empty, no-choice state. EffectiveSmtpTls trims the port through TrimSmtpPort, so " 25 "
 * still counts as port 25.
 */
#include "SmtpSettings.h"

#include <QRegularExpression>

namespace vistemar {

QString SmtpTlsText(TSmtpTls tls)
{
    switch (tls) {
    case TSmtpTls::None:
        return QStringLiteral("none");
    case TSmtpTls::Ssl:
        return QStringLiteral("ssl");
    case TSmtpTls::StartTls:
        return QStringLiteral("starttls");
    case TSmtpTls::ByPort:
        break;
    }
    return {};
}

TSmtpTls SmtpTlsFromText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("none"))
        return TSmtpTls::None;
    if (t == QLatin1String("ssl"))
        return TSmtpTls::Ssl;
    if (t == QLatin1String("starttls"))
        return TSmtpTls::StartTls;
    return TSmtpTls::ByPort;
}

QString TrimSmtpPort(const QString& port)
{
    qsizetype begin = 0;
    qsizetype end = port.size();
    // Every character at or below U+0020 counts as a blank, so tabs, line breaks and other control
    // characters go as well; "\t25\r" gives "25".
    while (begin < end && port.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && port.at(end - 1).unicode() <= u' ')
        --end;
    return port.mid(begin, end - begin);
}

TSmtpTls EffectiveSmtpTls(TSmtpTls tls, const QString& port)
{
    if (tls != TSmtpTls::ByPort)
        return tls;
    // Only the exact text "25" is plain; "025" or "25x" give Ssl.
    return TrimSmtpPort(port) == QLatin1String("25") ? TSmtpTls::None : TSmtpTls::Ssl;
}

bool IsLoopbackHostName(const QString& host)
{
    QString h = host.trimmed().toLower();
    // "[::1]" loses its brackets before the comparison, and a trailing dot ("localhost.") is
    // dropped so the absolute form matches too.
    if (h.startsWith(u'[') && h.endsWith(u']'))
        h = h.mid(1, h.size() - 2);
    if (h.endsWith(u'.'))
        h.chop(1);
    if (h == QLatin1String("localhost") || h.endsWith(QLatin1String(".localhost")) ||
        h == QLatin1String("::1"))
        return true;
    static const QRegularExpression v4(
        QStringLiteral("^127\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"));
    const QRegularExpressionMatch m = v4.match(h);
    if (!m.hasMatch())
        return false;
    for (int i = 1; i <= 3; ++i)
        if (m.captured(i).toInt() > 255)
            return false;
    return true;
}

} // namespace vistemar
