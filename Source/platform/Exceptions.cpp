/*
 * Keeps a UTF-8 copy beside the message, so what() can return a lasting pointer.
 */
#include "Exceptions.h"

#include <utility>

Exception::Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

void Exception::setMessage(const QString &message)
{
    m_message = message;
    m_utf8 = message.toUtf8();
}
