#pragma once

#include <QString>
#include <optional>

namespace vistemar {

// Secrets that a workstation keeps in its settings files (the SMTP password, a database
// password), sealed for the current user: authenticated encryption (libsodium's
// crypto_secretbox, XSalsa20-Poly1305, a random nonce per value) under a random key that
// only this user can read. A sealed value is the Base64 text of nonce + ciphertext, so it
// fits on one line of a settings file.
//
// The key lives in its own file (normally TAppFiles::SecretKeyFileName() in the per-user
// folder), created on the first Seal with mode 0600 and put in place atomically, so two
// programs starting at once agree on one key. A value sealed by another user, on another
// computer or under another key file, and a damaged value, cannot be opened: Open gives
// nothing, and callers treat the secret as absent.
//
// The class keeps no key in memory between calls and never puts a secret into an error
// text. Reentrant; one object may be used from one thread at a time.
class TSealedSecret
{
public:
    explicit TSealedSecret(QString keyFileName);

    const QString& KeyFileName() const { return m_keyFileName; }

    // The sealed form of the text (its UTF-8 bytes). Creates the key file when it does not
    // exist yet. Throws EFileError when the key cannot be created or read.
    QString Seal(const QString& text) const;

    // The text sealed in the value; nothing when the value is not Base64, was sealed under
    // another key or was changed, or when there is no usable key file.
    std::optional<QString> Open(const QString& sealed) const;

private:
    QString m_keyFileName;
};

} // namespace vistemar
