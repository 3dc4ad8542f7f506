#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every harness shares: a Qt core application, a presenter that answers every box
// with its cancelling button (a harness never waits for anyone), settings and the program
// folder in a temporary tree.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fuzz {
// A private folder of the running harness, emptied by nobody but the harness.
QString workDir();
// Writes data to a file in workDir and returns its path.
QString writeInput(const QString &name, const uint8_t *data, size_t size);
// Bytes of the longest line of data; lines end at CR or LF, or with crlfOnly at CR LF only.
size_t longestLine(const uint8_t *data, size_t size, bool crlfOnly = false);
} // namespace fuzz
