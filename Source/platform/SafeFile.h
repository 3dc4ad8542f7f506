#pragma once

#include <QByteArray>
#include <QString>

namespace plat {
// Replaces path with data so that a failure at any point leaves the old file as it was:
// an owner-only temporary file beside the target, written, flushed to disk, renamed over
// the target, then the folder flushed. Raises Exception with a clear text on failure.
void writeFileSafely(const QString &path, const QByteArray &data);
// Appends data to the file, creating it owner-only; false when it could not be written whole.
bool appendToFile(const QString &path, const QByteArray &data);
} // namespace plat
