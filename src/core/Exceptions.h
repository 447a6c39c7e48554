#pragma once

#include <QString>
#include <exception>

namespace vistemar {

// Base of every error the program raises. The message is what a user sees in the
// error box, so it is a complete sentence in the program's language where the
// error comes from the program itself, or the lower layer's own text otherwise.
class Exception : public std::exception
{
public:
    explicit Exception(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    {}

    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The text a user sees for any exception: the program's own message, else the lower
// layer's text.
inline QString ExceptionText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

// A value could not be converted to the requested type.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// The database layer refused a connection, a statement or a field access.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
};

// A file or folder of the program could not be read, written or created.
class EFileError : public Exception
{
public:
    using Exception::Exception;
};

} // namespace vistemar
