/*
 * Runs a Python SMTP server as a child process on a loopback address of this process's own, reads
 * back the JSON lines it records, and makes openssl certificates for TLS tests. The constructor
 * builds the command line from the setup, starts the server and waits for a READY line that names
 * its port. Stop closes the server's input, waits for it or kills it, and parses the record file.
 * The free helpers then filter those records into verbs, connections, messages, recipients and
 * authentication attempts. MakeTestPki runs openssl once per certificate and stops at the first
 * failure.
 */
#include "SmtpTestServer.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace vistemar::test {

namespace {

// Generous waits for the helper processes: they bound a broken set-up, not a speed.
constexpr int kStartMs = 30000;
// Used for both waits in Stop: the one after closing the input, and the one after a kill.
constexpr int kStopMs = 30000;

// Runs openssl in dir with stdout and stderr merged. It returns an empty text on success; a
// timeout, crash or non-zero exit returns the arguments together with everything openssl printed.
QString RunOpenssl(const QString& dir, const QStringList& args)
{
    QProcess openssl;
    openssl.setWorkingDirectory(dir);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), args);
    if (!openssl.waitForFinished(kStartMs) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return QStringLiteral("openssl %1 failed: %2")
            .arg(args.join(u' '), QString::fromLocal8Bit(openssl.readAll()));
    return {};
}

// Arguments for a new P-256 EC key, written unencrypted (-nodes) to key, for a certificate valid
// for two days.
QStringList KeyArgs(const QString& key)
{
    return {QStringLiteral("-newkey"),
            QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"),
            QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes"),
            QStringLiteral("-keyout"),
            key,
            QStringLiteral("-days"),
            QStringLiteral("2")};
}

// Subject and extensions for a leaf certificate: the common name, the given subjectAltName, not a
// CA, and usable only for server authentication.
QStringList LeafArgs(const QString& name, const QString& altName)
{
    return {QStringLiteral("-subj"),   QStringLiteral("/CN=") + name,
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=") + altName,
            QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:FALSE"),
            QStringLiteral("-addext"), QStringLiteral("extendedKeyUsage=serverAuth")};
}

} // namespace

QString OwnLoopbackAddress()
{
    const qint64 pid = QCoreApplication::applicationPid();
    return QStringLiteral("127.%1.%2.%3")
        .arg(pid / 62500 % 250 + 1)
        .arg(pid / 250 % 250 + 1)
        .arg(pid % 250 + 2);
}

TSmtpTestServer::TSmtpTestServer(const TSmtpServerSetup& setup)
    : m_host(OwnLoopbackAddress())
{
    // A counter that spans every instance in this process gives each server its own record file,
    // so a second server never reads the first one's records.
    static int serial = 0;
    m_recordFile = TempDir() + QStringLiteral("/smtp-record-%1.jsonl").arg(++serial);
    QStringList args{SourceDir() + QStringLiteral("/mail/smtp_server.py"),
                     QStringLiteral("--host"),
                     m_host,
                     QStringLiteral("--port"),
                     QString::number(setup.port),
                     QStringLiteral("--mode"),
                     setup.mode,
                     QStringLiteral("--record"),
                     m_recordFile};
    // A certificate turns on TLS; its key is passed along with it, and startTls later switches to
    // STARTTLS on a plain connection.
    if (!setup.certFile.isEmpty())
        args << QStringLiteral("--tls-cert") << setup.certFile << QStringLiteral("--tls-key")
             << setup.keyFile;
    if (setup.startTls)
        args << QStringLiteral("--starttls");
    if (!setup.auth.isEmpty())
        args << QStringLiteral("--auth") << setup.auth;
    if (!setup.mechanisms.isEmpty())
        args << QStringLiteral("--mechanisms") << setup.mechanisms;
    if (setup.sizeLimit > 0)
        args << QStringLiteral("--size-limit") << QString::number(setup.sizeLimit);

    // stderr goes straight to the test output, while stdout is kept for reading the READY line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), args);
    QByteArray line;
    // Reads until a whole line has arrived, or until nothing more comes within the start wait.
    while (!line.contains('\n') && m_process.waitForReadyRead(kStartMs))
        line += m_process.readAllStandardOutput();
    // The line is "READY <port>", and mid(6) skips the six characters of "READY ": "READY 2525\n"
    // gives port 2525. Anything else leaves m_port at 0, which Started() reports as a failure, and
    // the text that was read becomes the error.
    if (line.startsWith("READY "))
        m_port = quint16(line.mid(6).trimmed().toUInt());
    if (m_port == 0)
        m_error = QStringLiteral("the SMTP test server did not start: ") + QString::fromUtf8(line);
}

TSmtpTestServer::~TSmtpTestServer()
{
    // Stopping here ends the child process even when a test never called Stop.
    Stop();
}

QList<QJsonObject> TSmtpTestServer::Stop()
{
    // The shutdown runs only once, but every call still rereads the record file, so later calls
    // return the same records.
    if (!m_stopped) {
        m_stopped = true;
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel(); // the server stops at the end of its input
            // If the server does not exit within the wait after its input closes, it is killed and
            // waited for again.
            if (!m_process.waitForFinished(kStopMs)) {
                m_process.kill();
                m_process.waitForFinished(kStopMs);
            }
        }
    }
    // Each non-blank line is one JSON object. A line that is not valid JSON gives an empty object,
    // and a missing file gives an empty list.
    QList<QJsonObject> records;
    QFile file(m_recordFile);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (!line.isEmpty())
                records.append(QJsonDocument::fromJson(line).object());
        }
    }
    return records;
}

// Keeps the first space-separated word of each command: "RCPT TO:<x>" gives "RCPT". Records
// without a command field are skipped.
QStringList Verbs(const QList<QJsonObject>& records)
{
    QStringList verbs;
    for (const QJsonObject& r : records)
        if (r.contains(QLatin1String("command")))
            verbs.append(r.value(QLatin1String("command")).toString().section(u' ', 0, 0));
    return verbs;
}

// Counts only the records whose event field is "connect".
int Connections(const QList<QJsonObject>& records)
{
    int count = 0;
    for (const QJsonObject& r : records)
        if (r.value(QLatin1String("event")).toString() == QLatin1String("connect"))
            ++count;
    return count;
}

QList<QJsonObject> Messages(const QList<QJsonObject>& records)
{
    QList<QJsonObject> messages;
    for (const QJsonObject& r : records)
        if (r.contains(QLatin1String("message")))
            messages.append(r.value(QLatin1String("message")).toObject());
    return messages;
}

// Flattens the rcpt_tos arrays of all messages, keeping repeats, and sorts them so tests need not
// depend on the order of delivery.
QStringList Recipients(const QList<QJsonObject>& records)
{
    QStringList out;
    for (const QJsonObject& m : Messages(records))
        for (const QJsonValue& r : m.value(QLatin1String("rcpt_tos")).toArray())
            out << r.toString();
    out.sort();
    return out;
}

// A record {"auth":"PLAIN","ok":true} gives "PLAIN:true". A missing ok field reads as false.
QStringList AuthAttempts(const QList<QJsonObject>& records)
{
    QStringList attempts;
    for (const QJsonObject& r : records)
        if (r.contains(QLatin1String("auth")))
            attempts.append(r.value(QLatin1String("auth")).toString() +
                            (r.value(QLatin1String("ok")).toBool() ? QLatin1String(":true")
                                                                   : QLatin1String(":false")));
    return attempts;
}

// All the paths in pki are set before any openssl step runs, so they are filled in even when a
// step fails.
QString MakeTestPki(const QString& dir, const QString& address, TTestPki& pki)
{
    pki.caCert = dir + QStringLiteral("/ca.crt");
    const QString caKey = dir + QStringLiteral("/ca.key");
    pki.serverCert = dir + QStringLiteral("/server.crt");
    pki.serverKey = dir + QStringLiteral("/server.key");
    pki.otherHostCert = dir + QStringLiteral("/other.crt");
    pki.otherHostKey = dir + QStringLiteral("/other.key");
    pki.selfSignedCert = dir + QStringLiteral("/self.crt");
    pki.selfSignedKey = dir + QStringLiteral("/self.key");
    // With -CA and -CAkey, req -x509 signs the new certificate with the CA key instead of
    // self-signing it. The CA step therefore has to run first, and its files must exist before the
    // next two steps.
    const QStringList req{QStringLiteral("req"), QStringLiteral("-x509")};
    const QStringList signedByCa{QStringLiteral("-CA"), pki.caCert, QStringLiteral("-CAkey"),
                                 caKey};
    // The first step makes the CA. The next two make certificates signed by it, one for the
    // address and one for another host name. The last makes a self-signed certificate for the
    // address.
    const QStringList steps[] = {
        req + KeyArgs(caKey) +
            QStringList{QStringLiteral("-out"), pki.caCert, QStringLiteral("-subj"),
                        QStringLiteral("/CN=Vistemar Test CA"), QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        req + signedByCa + KeyArgs(pki.serverKey) +
            QStringList{QStringLiteral("-out"), pki.serverCert} +
            LeafArgs(address, QStringLiteral("IP:") + address),
        req + signedByCa + KeyArgs(pki.otherHostKey) +
            QStringList{QStringLiteral("-out"), pki.otherHostCert} +
            LeafArgs(QStringLiteral("mail.other.test"), QStringLiteral("DNS:mail.other.test")),
        req + KeyArgs(pki.selfSignedKey) + QStringList{QStringLiteral("-out"), pki.selfSignedCert} +
            LeafArgs(address, QStringLiteral("IP:") + address),
    };
    // Stops at the first failing step and returns its error; later certificates are not made.
    for (const QStringList& step : steps) {
        const QString error = RunOpenssl(dir, step);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

} // namespace vistemar::test
