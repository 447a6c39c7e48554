/*
 * Seals and opens short secrets with libsodium's secretbox under a per-user key file. Seal and
 * Open both load the library through sodium() and read the key from disk on each call into a TKey
 * that is wiped on scope exit. Seal creates the key file when it is missing, then reads it back,
 * so concurrent creators end up on one key. Open reports every failure as an empty result rather
 * than throwing.
 */
#include "SealedSecret.h"

#include "Exceptions.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vistemar {

namespace {

constexpr std::size_t kKeySize = crypto_secretbox_KEYBYTES;
constexpr std::size_t kNonceSize = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMacSize = crypto_secretbox_MACBYTES;

// The key, wiped when it goes out of scope.
struct TKey
{
    // With secretbox this is 32 bytes.
    unsigned char bytes[kKeySize];
    TKey() = default;
    // Copies are deleted so the key bytes live only in the one object whose destructor wipes them.
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    // explicit_bzero, unlike memset, is not removed as a dead store, so the key is cleared from
    // the stack.
    ~TKey() { explicit_bzero(bytes, sizeof bytes); }
};

enum class TKeyRead { Ok, Missing, Unusable };

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// libsodium's few calls, taken from the library at the first seal or open: a workstation
// that never meets a sealed secret does not load it at start-up. Only its header is compiled
// against (for the sizes); the package depends on the library by name.
struct TSodium
{
    int (*init)() = nullptr;
    void (*randomBytes)(void*, std::size_t) = nullptr;
    int (*secretboxEasy)(unsigned char*, const unsigned char*, unsigned long long,
                         const unsigned char*, const unsigned char*) = nullptr;
    int (*secretboxOpenEasy)(unsigned char*, const unsigned char*, unsigned long long,
                             const unsigned char*, const unsigned char*) = nullptr;
};

template<typename F>
bool resolve(void* library, const char* name, F& function)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

// The library ready for use, or null when it cannot be loaded or initialised. Thread-safe;
// the library stays loaded.
const TSodium* sodium()
{
    static TSodium functions;
    static bool ready = false;
    static std::once_flag once;
    // call_once runs the loading once per process; a failure leaves ready false, and every later
    // call then returns null without retrying.
    std::call_once(once, [] {
        void* library = ::dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL);
        ready = library && resolve(library, "sodium_init", functions.init) &&
                resolve(library, "randombytes_buf", functions.randomBytes) &&
                resolve(library, "crypto_secretbox_easy", functions.secretboxEasy) &&
                resolve(library, "crypto_secretbox_open_easy", functions.secretboxOpenEasy) &&
                functions.init() >= 0;
    });
    return ready ? &functions : nullptr;
}

// Reads the key file. A file of another size than a key is unusable.
TKeyRead readKey(const QString& fileName, TKey& key)
{
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? TKeyRead::Missing : TKeyRead::Unusable;
    // One byte more than a key, so an over-long file reads 33 bytes and fails the size check
    // instead of looking like a key.
    unsigned char buffer[kKeySize + 1];
    std::size_t total = 0;
    while (total < sizeof buffer) {
        const ssize_t n = ::read(fd, buffer + total, sizeof buffer - total);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += std::size_t(n);
    }
    ::close(fd);
    const bool ok = total == kKeySize;
    if (ok)
        std::memcpy(key.bytes, buffer, kKeySize);
    explicit_bzero(buffer, sizeof buffer);
    return ok ? TKeyRead::Ok : TKeyRead::Unusable;
}

// Writes a new random key to a private temporary file (mode 0600) and links it under the
// key file's name. The link fails when another program created the key meanwhile; its key
// is then the one used, so both seal under the same key.
void createKey(const TSodium& lib, const QString& fileName)
{
    const QString dir = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(dir))
        throw EFileError(QStringLiteral("Не удалось создать папку \"%1\"").arg(dir));
    // mkstemp replaces the XXXXXX with a unique suffix and creates the file for this process
    // alone.
    QByteArray temp = QFile::encodeName(fileName) + QByteArrayLiteral(".XXXXXX");
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw EFileError(QStringLiteral("Не удалось создать файл ключа \"%1\": %2")
                             .arg(fileName, systemError(errno)));
    }
    TKey key;
    lib.randomBytes(key.bytes, kKeySize);
    // Set before any key byte is written, so the key is never in a file others can read.
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    std::size_t total = 0;
    while (written && total < kKeySize) {
        const ssize_t n = ::write(fd, key.bytes + total, kKeySize - total);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            total += std::size_t(n);
    }
    // Synced before the link, so the name never points at a key not yet on disk.
    written = written && ::fsync(fd) == 0;
    // errno is kept before close can change it; it is used only when a write step failed.
    const int writeError = errno;
    ::close(fd);
    int linkError = 0;
    if (written && ::link(temp.constData(), QFile::encodeName(fileName).constData()) != 0)
        linkError = errno == EEXIST ? 0 : errno;
    ::unlink(temp.constData());
    if (!written || linkError) {
        throw EFileError(QStringLiteral("Не удалось записать файл ключа \"%1\": %2")
                             .arg(fileName, systemError(written ? linkError : writeError)));
    }
}

} // namespace

TSealedSecret::TSealedSecret(QString keyFileName)
    : m_keyFileName(std::move(keyFileName))
{}

QString TSealedSecret::Seal(const QString& text) const
{
    const TSodium* lib = sodium();
    if (!lib)
        throw EFileError(QStringLiteral("Не удалось подготовить библиотеку шифрования"));
    if (m_keyFileName.isEmpty())
        throw EFileError(QStringLiteral("Не задан файл ключа защиты паролей"));
    TKey key;
    TKeyRead read = readKey(m_keyFileName, key);
    if (read == TKeyRead::Missing) {
        createKey(*lib, m_keyFileName);
        // Read again so a key linked by another program in the meantime is the one used.
        read = readKey(m_keyFileName, key);
    }
    if (read != TKeyRead::Ok) {
        throw EFileError(
            QStringLiteral("Не удалось прочитать ключ защиты паролей \"%1\"").arg(m_keyFileName));
    }

    QByteArray plain = text.toUtf8();
    // The layout is nonce, MAC, ciphertext: 3 UTF-8 bytes give 24 + 16 + 3 = 43 bytes, 60 Base64
    // characters.
    QByteArray sealed(qsizetype(kNonceSize + kMacSize) + plain.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    lib->randomBytes(out, kNonceSize);
    // The nonce already written at the start of out is passed as the nonce, so it travels inside
    // the sealed value.
    lib->secretboxEasy(out + kNonceSize, reinterpret_cast<const unsigned char*>(plain.constData()),
                       std::size_t(plain.size()), out, key.bytes);
    // The plain copy is wiped once sealed; text itself is the caller's.
    explicit_bzero(plain.data(), std::size_t(plain.size()));
    // Base64 text is pure ASCII, so Latin-1 converts it without loss.
    return QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> TSealedSecret::Open(const QString& sealed) const
{
    const TSodium* lib = sodium();
    if (!lib || m_keyFileName.isEmpty())
        return std::nullopt;
    const auto base64 = QByteArray::fromBase64Encoding(sealed.trimmed().toLatin1(),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray& decoded = base64.decoded;
    // Shorter than nonce plus MAC cannot hold a sealed value and would make the size arithmetic
    // below wrap.
    if (!base64 || std::size_t(decoded.size()) < kNonceSize + kMacSize)
        return std::nullopt;
    TKey key;
    if (readKey(m_keyFileName, key) != TKeyRead::Ok)
        return std::nullopt;

    const auto* in = reinterpret_cast<const unsigned char*>(decoded.constData());
    const std::size_t cipherSize = std::size_t(decoded.size()) - kNonceSize;
    // The 43-byte example gives cipherSize 19 and a 3-byte plain text.
    QByteArray plain(qsizetype(cipherSize - kMacSize), Qt::Uninitialized);
    // A non-zero result means another key or a changed value; the MAC check fails before any text
    // is used.
    if (lib->secretboxOpenEasy(reinterpret_cast<unsigned char*>(plain.data()), in + kNonceSize,
                               cipherSize, in, key.bytes) != 0) {
        return std::nullopt;
    }
    QString text = QString::fromUtf8(plain);
    explicit_bzero(plain.data(), std::size_t(plain.size()));
    return text;
}

} // namespace vistemar
