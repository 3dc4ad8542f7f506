#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// Base of every exception the program raises; its message is the text shown to the user.
class Exception : public std::exception
{
public:
    explicit Exception(QString message);
    const QString &message() const noexcept { return m_message; }
    void setMessage(const QString &message);
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// Raised by the file-protection and stream routines.
class EStreamError : public Exception
{
public:
    using Exception::Exception;
};

// Raised by conversions of text to numbers or other forms.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// Raised when a text cannot be decoded or encoded.
class EEncodingError : public Exception
{
public:
    using Exception::Exception;
};
