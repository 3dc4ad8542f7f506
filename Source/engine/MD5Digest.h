#pragma once

#include <QByteArray>

// The MD5 digest of RFC 1321 (16 raw bytes); the file-protection formats are built on it.
QByteArray MD5Digest(const QByteArray &Data);
