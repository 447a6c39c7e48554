#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

// A real SMTP server on loopback for tests: tests/mail/smtp_server.py (aiosmtpd, run with
// Debian's /usr/bin/python3) in one of its modes, recording what it receives.
namespace vistemar::test {

// 127.a.b.c derived from the process id, so that test processes running side by side
// each have a port 25 of their own.
QString OwnLoopbackAddress();

struct TSmtpServerSetup
{
    QString mode = QStringLiteral("accept"); // see smtp_server.py --help
    quint16 port = 25;                       // 0: a free port
    QString certFile;                        // set: TLS from the first byte
    QString keyFile;
    bool startTls = false; // with certFile: plain, offering STARTTLS instead
    QString auth;          // "user:password" the server requires; empty: no AUTH
    QString mechanisms;    // AUTH mechanisms offered; empty: all
    int sizeLimit = 0;     // announced SIZE; 0: the server's default
};

class TSmtpTestServer
{
public:
    // Starts the server and waits until it listens; check Started().
    explicit TSmtpTestServer(const TSmtpServerSetup& setup);
    ~TSmtpTestServer();
    TSmtpTestServer(const TSmtpTestServer&) = delete;
    TSmtpTestServer& operator=(const TSmtpTestServer&) = delete;

    bool Started() const { return m_port != 0; }
    QString ErrorText() const { return m_error; }
    QString Host() const { return m_host; }
    quint16 Port() const { return m_port; }
    QString PortText() const { return QString::number(m_port); }

    // Stops the server (if still running) and returns what it recorded, in order.
    QList<QJsonObject> Stop();

private:
    QProcess m_process;
    QString m_host;
    QString m_recordFile;
    QString m_error;
    quint16 m_port = 0;
    bool m_stopped = false;
};

// The command verbs a server received ("EHLO", "MAIL", ...), in order.
QStringList Verbs(const QList<QJsonObject>& records);
// The number of connections a server accepted.
int Connections(const QList<QJsonObject>& records);
// The messages a server accepted (see smtp_server.py for the fields).
QList<QJsonObject> Messages(const QList<QJsonObject>& records);
// The recipients of the messages a server accepted, sorted, each as often as it was accepted.
QStringList Recipients(const QList<QJsonObject>& records);
// "MECHANISM:true|false" for each authentication a server judged.
QStringList AuthAttempts(const QList<QJsonObject>& records);

// Certificates made with openssl for TLS tests: a CA, a server certificate it signed for
// the given address, one it signed for another host, and a self-signed one.
struct TTestPki
{
    QString caCert;
    QString serverCert, serverKey;
    QString otherHostCert, otherHostKey;
    QString selfSignedCert, selfSignedKey;

    // Makes the setup serve implicit TLS with the server certificate on a free port.
    void UseTls(TSmtpServerSetup& setup) const
    {
        setup.port = 0;
        setup.certFile = serverCert;
        setup.keyFile = serverKey;
    }
    // ... or STARTTLS on a plain connection.
    void UseStartTls(TSmtpServerSetup& setup) const
    {
        UseTls(setup);
        setup.startTls = true;
    }
};
// Creates them in dir; returns an empty text on success, else what went wrong.
QString MakeTestPki(const QString& dir, const QString& address, TTestPki& pki);

} // namespace vistemar::test
