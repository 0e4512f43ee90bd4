/*
 * Makes throwaway TLS identities by running the openssl command in a temporary folder: an
 * authority, a server certificate it signs, and a self-signed certificate with its own key. The
 * first get() triggers make(), which runs the commands in order through run() and then loads their
 * output through contents() into Qt objects. Loading must finish before make() returns, because
 * its QTemporaryDir then deletes the folder. The result counts as available only when the
 * certificates and keys all parsed.
 */
#include "test_certificates.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

namespace km::test {

namespace {

bool run(const QString& folder, const QStringList& arguments, std::string& problem) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // openssl reports errors on standard error; merging the channels lets readAll() below put them
    // into the problem text.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        problem =
            "openssl " + arguments.first().toStdString() + " failed: " + openssl.readAll().toStdString();
        return false;
    }
    return true;
}

// An unreadable file gives empty bytes, from which Qt makes a null certificate or key; make()
// tests for that at its end.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestCertificates make() {
    TestCertificates made;
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        made.problem = "the openssl command is missing (Debian package openssl)";
        return made;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        made.problem = "no temporary folder";
        return made;
    }
    const QString d = dir.path();
    // With -nodes the keys are written unencrypted, so openssl asks for no passphrase and QSslKey
    // needs none.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const QString names = "subjectAltName=IP:127.0.0.1,DNS:localhost";
    {
        // The inner scope closes the file, and so flushes it, before openssl reads it.
        QFile ext(d + "/server.ext");
        if (!ext.open(QIODevice::WriteOnly)) return made;
        ext.write(("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n" + names + "\n").toUtf8());
    }
    std::string& problem = made.problem;
    // The order matters: signing needs ca.key, ca.crt and server.csr from the first two commands.
    // The chain stops at the first failure, whose output stays in problem.
    if (!run(d,
             QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                             "/CN=km test authority", "-addext", "basicConstraints=critical,CA:TRUE",
                             "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
             problem) ||
        !run(d,
             QStringList{"req"} + ec +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"},
             problem) ||
        !run(d,
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
              "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
             problem) ||
        !run(d,
             QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "self.key", "-out", "self.crt", "-days", "2", "-subj",
                             "/CN=localhost", "-addext", names},
             problem))
        return made;
    made.authority = QSslCertificate(contents(d + "/ca.crt"));
    made.signedByAuthority = {QSslCertificate(contents(d + "/server.crt")),
                              QSslKey(contents(d + "/server.key"), QSsl::Ec)};
    made.selfSigned = {QSslCertificate(contents(d + "/self.crt")),
                       QSslKey(contents(d + "/self.key"), QSsl::Ec)};
    made.available = !made.authority.isNull() && !made.signedByAuthority.certificate.isNull() &&
                     !made.signedByAuthority.key.isNull() && !made.selfSigned.certificate.isNull() &&
                     !made.selfSigned.key.isNull();
    if (!made.available) made.problem = "the certificates made by openssl could not be read";
    return made;
}

}  // namespace

const TestCertificates& TestCertificates::get() {
    // Made on the first call, and once even when threads race for it; a failed result is kept too,
    // not tried again.
    static const TestCertificates certificates = make();
    return certificates;
}

}  // namespace km::test
